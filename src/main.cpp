// Process start: process-wide settings, the command line, the runtime, then the one
// chosen command, whose exit status is the process's.

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <variant>

#include "core/io/standard_error.hpp"
#include "src/base/logging.hpp"
#include "src/base/service_info.hpp"
#include "src/cli.hpp"
#include "src/dispatch.hpp"
#include "src/runtime.hpp"

namespace {

// Later files and sockets must never get the numbers 0, 1 or 2.
void reopen_closed_standard_descriptors() {
  // open() returns the lowest free number, so going upward the new descriptor is normally fd
  // itself and nothing has to move; dup2 covers the other case.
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
  // The error_code overload does not throw: when the link cannot be read, the start goes on with
  // "unknown" as the path.
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path("unknown") : path;
}

}  // namespace

int main(int argc, char** argv) {
  // With the signal ignored, a write to a peer that has gone fails with EPIPE in the writer; by
  // default it would end the whole process.
  std::signal(SIGPIPE, SIG_IGN);
  reopen_closed_standard_descriptors();
  // Must come before the first output on stdout. Line buffering sends out each finished line even
  // when stdout is a pipe or a file.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  viewer::log::install();

  auto parsed = viewer::parse_cli(argc, argv);
  if (auto* exit = std::get_if<viewer::CliExit>(&parsed)) {
    std::fwrite(exit->out.data(), 1, exit->out.size(), stdout);
    arko::io::write_standard_error(exit->err);
    return exit->status;
  }
  viewer::ServiceInfo info;
  info.executable_path = executable_path();

  std::optional<viewer::Runtime> runtime;
  try {
    runtime.emplace(viewer::available_cpus());
  } catch (const std::exception& error) {
    arko::io::write_standard_error(std::string("Failed building the Runtime: ") + error.what() +
                                   "\n");
    std::abort();
  }

  int status = 0;
  std::exception_ptr failure;
  // co_spawn only queues the command; run() below drives it and returns once this context has no
  // work left. The handler writes status and failure by reference, so both must outlive that
  // run().
  boost::asio::co_spawn(runtime->main_context(),
                        viewer::dispatch(std::get<viewer::Cli>(parsed), info, *runtime),
                        [&](std::exception_ptr error, int result) {
                          failure = error;
                          status = result;
                        });
  runtime->main_context().run();
  if (failure) std::rethrow_exception(failure);  // an internal fault: terminate aborts
  runtime->shut_down();
  return status;
}
