/*
 * Counts a process's open descriptors and reads its resident memory from /proc, and raises this
 * process's own descriptor limit. The two settle functions share one polling loop, which reads at
 * once and then every 20 ms until the value is at or below the bound or time is up. They return
 * the last reading either way, so the caller has to compare it with the bound.
 */
#include "tests/support/process_probe.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

namespace support {

namespace {

std::filesystem::path descriptor_dir(pid_t pid) {
  return "/proc/" + std::to_string(pid) + "/fd";
}

// Polls `read` until `done` holds for its value or `limit` passes; the last value.
template <typename Read, typename Done>
std::size_t settle(Read read, Done done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::size_t value = read();
  while (!done(value) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    value = read();
  }
  return value;
}

}  // namespace

rlim_t raise_descriptor_limit(rlim_t wanted) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < wanted) {
    // The soft limit may not exceed the hard one: asking for 4096 under a hard limit of 1024 sets
    // 1024.
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  // Read back so that the caller gets the limit in force even if setrlimit refused.
  getrlimit(RLIMIT_NOFILE, &limit);
  return limit.rlim_cur;
}

std::size_t open_descriptors(pid_t pid) {
  std::error_code error;
  std::size_t count = 0;
  // The error_code overloads turn a process that has gone into a count of 0 instead of an
  // exception.
  for (auto it = std::filesystem::directory_iterator(descriptor_dir(pid), error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++count;
  return count;
}

std::string describe_descriptors(pid_t pid) {
  std::string out;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(descriptor_dir(pid), error))
    out += entry.path().filename().string() + " -> " +
           std::filesystem::read_symlink(entry.path(), error).string() + "\n";
  return out;
}

std::size_t settle_descriptors(pid_t pid, std::size_t baseline, std::chrono::milliseconds limit) {
  return settle([pid] { return open_descriptors(pid); },
                [baseline](std::size_t count) { return count <= baseline; }, limit);
}

std::size_t resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      std::size_t kib = 0;
      status >> kib;
      return kib;
    }
  }
  // A zombie also ends here, since its status file has no VmRSS line.
  return 0;
}

std::size_t settle_resident_kib(pid_t pid, std::size_t bound, std::chrono::milliseconds limit) {
  return settle([pid] { return resident_kib(pid); },
                [bound](std::size_t kib) { return kib <= bound; }, limit);
}

}  // namespace support
