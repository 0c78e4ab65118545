/*
 * Forks and executes the viewer binary in a temporary directory and watches it by polling every 10
 * ms. A caller first sets any other binary or output target, calls start() once, then waits for
 * the socket, the output or the exit. The child is reaped in running(): the first call that finds
 * it ended stores the exit status, and wait_exit, wait_for_socket, send_signal and the destructor
 * go through it. Nothing here is locked, so one object belongs to one thread.
 */
#include "tests/support/viewer_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/raw_unix_client.hpp"

namespace support {

namespace {

constexpr auto poll_interval = 10ms;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Checks `done` every poll_interval for at most `limit`.
template <typename Done>
bool wait_until(std::chrono::milliseconds limit, Done done) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Checked before the clock, so even a limit of 0 gets one try.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll_interval);
  }
}

}  // namespace

ViewerProcess::ViewerProcess() {
  // Short paths: the socket path must stay below the 108-byte limit.
  std::string pattern = "/tmp/arko-viewer-XXXXXX";
  // mkdtemp writes the chosen name over the X's in the string itself.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  home_ = root_ / "home";
  std::filesystem::create_directory(home_);
}

ViewerProcess::~ViewerProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    // Reaps the child before its directory is removed, so it can no longer write there.
    wait_exit(5s);
  }
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void ViewerProcess::start(const std::vector<std::string>& args, const Env& env) {
  if (pid_ != -1) throw std::logic_error("the viewer process was already started");

  std::map<std::string, std::string> variables{{"HOME", home_.string()}};
  const char* path = std::getenv("PATH");
  variables["PATH"] = path ? path : "/usr/bin:/bin";
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) variables[name] = value;
  // Applied last, so the caller can replace or remove HOME and PATH too.
  for (const auto& [name, value] : env) {
    if (value)
      variables[name] = *value;
    else
      variables.erase(name);
  }

  // Everything the child needs is built before fork: only exec-safe calls after it.
  std::vector<std::string> words{binary_.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `words`, which must not grow or change from here until
  // execve.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries;
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string home = home_.string();
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // With another target, stdout_text() and wait_for_stdout() still read the capture file and see
  // none of that output.
  const auto out_path = stdout_target_.value_or(root_ / "stdout");
  int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int err = ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot open the capture files");

  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // _exit skips the exit handlers and stream buffers copied from the test process. A failed
    // chdir or execve thus shows up as exit code 127.
    if (::chdir(home.c_str()) != 0) ::_exit(127);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in);
  ::close(out);
  ::close(err);
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

bool ViewerProcess::running() {
  if (pid_ <= 0 || status_) return false;
  int raw = 0;
  // waitpid yields an ended child's status once, so it is kept in status_ and later calls return
  // early.
  pid_t done = ::waitpid(pid_, &raw, WNOHANG);
  if (done == 0) return true;
  // If waitpid itself fails, this stays at its defaults: not exited, code -1, signal 0.
  ExitStatus status;
  if (done == pid_ && WIFEXITED(raw)) {
    status.exited = true;
    status.code = WEXITSTATUS(raw);
  } else if (done == pid_ && WIFSIGNALED(raw)) {
    status.signal = WTERMSIG(raw);
  }
  status_ = status;
  return false;
}

std::optional<ExitStatus> ViewerProcess::wait_exit(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  wait_until(limit, [&] { return !running(); });
  return status_;
}

bool ViewerProcess::wait_for_socket(std::chrono::milliseconds limit) {
  bool accepted = false;
  wait_until(limit, [&] {
    // Each try opens a real connection and closes it at once without sending a byte.
    accepted = RawUnixClient::connect(socket_path().string(), 1s).has_value();
    return accepted || !running();
  });
  return accepted;
}

bool ViewerProcess::wait_for_stdout(std::string_view text, std::chrono::milliseconds limit) {
  // Goes on after the process has ended, since its last output is still in the file.
  return wait_until(limit, [&] { return stdout_text().find(text) != std::string::npos; });
}

void ViewerProcess::send_signal(int signal) {
  // Once the child is reaped its pid may be given to another process, so no signal is sent then.
  if (running()) ::kill(pid_, signal);
}

std::filesystem::path ViewerProcess::socket_path() const {
  return home_ / "arko/var/sockets/arko_books_viewer.sock";
}

std::string ViewerProcess::stdout_text() const {
  return read_file(root_ / "stdout");
}
std::string ViewerProcess::stderr_text() const {
  return read_file(root_ / "stderr");
}

}  // namespace support
