/*
 * Asserts that viewer::available_cpus() returns no less than one.
 */
#include <gtest/gtest.h>

#include "src/runtime.hpp"

TEST(Runtime, CountsAtLeastOneCpu) {
  EXPECT_GE(viewer::available_cpus(), 1u);
}
