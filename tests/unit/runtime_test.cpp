#include "src/runtime.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace viewer {
namespace {

// The workers follow the CPUs the process may run on (taskset, cgroups' cpusets),
// not the machine's count.
TEST(Runtime, CountsTheCpusTheThreadMayRunOn) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(available_cpus(), static_cast<unsigned>(CPU_COUNT(&all)));

  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  unsigned pinned = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = available_cpus();
  }).join();
  EXPECT_EQ(pinned, 1u);
}

}  // namespace
}  // namespace viewer
