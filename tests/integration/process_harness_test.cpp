// The server runs until it is ended from outside; the harness sees how it ended.

#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/viewer_process.hpp"

namespace {

using support::ViewerProcess;
using namespace std::chrono_literals;

TEST(ProcessHarness, ServerRunsUntilSignalled) {
  ViewerProcess viewer;
  viewer.start({"serve"});
  EXPECT_FALSE(viewer.wait_exit(200ms).has_value());
  viewer.send_signal(SIGTERM);
  auto status = viewer.wait_exit();
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGTERM);
}

}  // namespace
