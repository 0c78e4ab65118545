#pragma once
// Runs the real arko_books_viewer binary in a fresh temporary HOME, with its
// standard output and standard error captured to files.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

using namespace std::chrono_literals;

struct ExitStatus {
  bool exited = false;  // true: ended with `code`; false: ended by `signal`
  int code = -1;
  int signal = 0;
};

class ViewerProcess {
 public:
  // Variables for the child on top of HOME (the temporary home) and PATH; nullopt
  // removes one. Nothing else of the test's environment is passed on except the
  // sanitizers' options, so an ARKO_LOG or NO_COLOR of the caller cannot leak in.
  using Env = std::map<std::string, std::optional<std::string>>;

  // Creates the temporary directory; the process starts with start().
  ViewerProcess();
  ~ViewerProcess();  // kills a process still running, removes the directory
  ViewerProcess(const ViewerProcess&) = delete;
  ViewerProcess& operator=(const ViewerProcess&) = delete;

  // Starts the binary with `args` (without the program path), the home directory as
  // working directory and standard input on /dev/null.
  void start(const std::vector<std::string>& args = {}, const Env& env = {});
  // Before start(): standard output goes to this file instead of the capture file
  // (e.g. /dev/full, where every write fails).
  void send_stdout_to(std::filesystem::path path) { stdout_target_ = std::move(path); }
  // Before start(): run this build of the viewer instead of the usual one.
  void use_binary(std::filesystem::path path) { binary_ = std::move(path); }

  // Waits for the process to end; nullopt when it still runs after `limit`.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds limit = 10s);
  // Waits until the viewer's socket accepts a connection; false when the process
  // ended first or `limit` passed.
  bool wait_for_socket(std::chrono::milliseconds limit = 10s);
  // Waits until standard output holds `text`; false after `limit`.
  bool wait_for_stdout(std::string_view text, std::chrono::milliseconds limit = 10s);

  void send_signal(int signal);
  bool running();

  pid_t pid() const { return pid_; }
  const std::filesystem::path& home() const { return home_; }
  // $HOME/arko/var/sockets/arko_books_viewer.sock
  std::filesystem::path socket_path() const;
  std::string stdout_text() const;
  std::string stderr_text() const;

 private:
  std::filesystem::path root_;  // holds home/ and the two capture files
  std::filesystem::path home_;
  std::optional<std::filesystem::path> stdout_target_;
  std::filesystem::path binary_ = ARKO_VIEWER_BINARY;
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

}  // namespace support
