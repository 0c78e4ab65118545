#pragma once
// A scripted stand-in for the books server: its own small HTTP/1 server on a Unix
// socket, in a thread of its own. It records every request it reads and answers each
// one from the script the test gives it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace support {

using namespace std::chrono_literals;

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, in order
  std::string body;

  // First header of that name, compared case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
};

struct ScriptedAnswer {
  enum class Kind {
    respond,  // status, headers and body below; Content-Length added unless given
    raw,      // `body` written as it is, then the connection is closed
    close,    // the connection is closed without a byte of answer
    hold,     // no answer at all, until the client closes the connection
    parts,    // `parts` written as they are, each after the one before and a release_part();
              // then the connection is held until the client closes it
  };
  Kind kind = Kind::respond;
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::vector<std::string> parts;
  // How long the server waits, after reading the request, before it answers.
  std::chrono::milliseconds delay{0};

  static ScriptedAnswer json(std::string body, unsigned status = 200);
  // A JSON-RPC answer whose `result` is the given JSON text.
  static ScriptedAnswer rpc_result(std::string_view result);
  // A JSON-RPC answer with an `error` member carrying `message`.
  static ScriptedAnswer rpc_error(std::string_view message = "down");
  static ScriptedAnswer with(unsigned status,
                             std::vector<std::pair<std::string, std::string>> headers,
                             std::string body);
  static ScriptedAnswer raw_bytes(std::string bytes);
  static ScriptedAnswer close_without_answer();
  static ScriptedAnswer hold_until_client_leaves();
  static ScriptedAnswer in_parts(std::vector<std::string> parts);
};

class FakeBooksServer {
 public:
  // Listens on `socket_path` at once; the default answer is an empty JSON-RPC result.
  explicit FakeBooksServer(std::filesystem::path socket_path);
  ~FakeBooksServer();
  FakeBooksServer(const FakeBooksServer&) = delete;
  FakeBooksServer& operator=(const FakeBooksServer&) = delete;

  // Answers the next requests in order; once used up, the default answer applies.
  void push_answer(ScriptedAnswer answer);
  void set_default_answer(ScriptedAnswer answer);

  const std::filesystem::path& socket_path() const { return socket_path_; }
  std::vector<RecordedRequest> requests() const;
  std::size_t connections_accepted() const;
  std::size_t connections_closed() const;  // closed by either side
  // Lets the next waiting part of a `parts` answer go out (one release per part).
  void release_part();

  // Bounded waits; false when `limit` passed first.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = 5s) const;
  bool wait_for_closed_connections(std::size_t count, std::chrono::milliseconds limit = 5s) const;

  struct Impl;

 private:
  std::filesystem::path socket_path_;
  std::unique_ptr<Impl> impl_;
};

// A fresh temporary directory, short enough for socket paths; removed afterwards.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace support
