// Process start: process-wide settings, the runtime, then async_main.

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "src/cli.hpp"
#include "src/dispatch.hpp"
#include "src/logging.hpp"
#include "src/runtime.hpp"
#include "src/service_info.hpp"

namespace {

// Later files and sockets must never get the numbers 0, 1 or 2.
void reopen_closed_standard_descriptors() {
  // open() returns the lowest free number, so going upwards normally fills the gap directly: with
  // only 1 closed, it returns 1 and no dup2 is needed.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

std::filesystem::path executable_path() {
  // The error_code overload keeps an unreadable link from throwing; the path then becomes
  // "unknown".
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path("unknown") : path;
}

boost::asio::awaitable<void> async_main(int argc, char** argv) {
  // Comes first because log calls made before it are dropped.
  viewer::log::install();
  viewer::Cli cli = viewer::parse_cli(argc, argv);
  viewer::ServiceInfo info;
  info.executable_path = executable_path();
  co_await viewer::dispatch(cli, info);
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a peer that has gone now fails with EPIPE instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  reopen_closed_standard_descriptors();
  // Has to precede any output on the stream.
  setvbuf(stdout, nullptr, _IOLBF, 0);

  std::optional<viewer::Runtime> runtime;
  try {
    runtime.emplace(viewer::available_cpus());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Failed building the Runtime: %s\n", error.what());
    std::abort();
  }
  // The pointer is set before the threads start, so tasks on them can already call runtime().
  viewer::set_runtime(&*runtime);
  runtime->start_workers();

  std::exception_ptr failure;
  boost::asio::co_spawn(runtime->main_context(), async_main(argc, argv),
                        [&](std::exception_ptr error) { failure = error; });
  // Blocks until async_main has ended and no work is left on this context; the completion handler
  // has filled failure by then.
  runtime->main_context().run();
  if (failure) std::rethrow_exception(failure);  // an internal fault: terminate aborts
  runtime->shut_down();
  return 0;
}
