#pragma once
// A scripted stand-in for the process supervisor: a small POSIX HTTP/1 server on a
// Unix socket, in threads of its own, that records every request and answers each
// JSON-RPC method from the test's script.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace support {

using namespace std::chrono_literals;

struct SupervisorRequest {
  std::string request_line;  // "POST /rpc HTTP/1.1"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string method;     // the body's "method", empty when the body is no JSON object
  nlohmann::json params;  // the body's "params" (null when absent)
  pid_t peer_pid = 0;     // the client process, from the socket's credentials
  // First header of that name, compared case-insensitively.
  std::optional<std::string> header(std::string_view name) const;
};

struct SupervisorAnswer {
  unsigned status = 200;
  std::string body;
  // When set, these bytes are sent instead of a response built from status and body.
  std::optional<std::string> raw;

  // {"jsonrpc":"2.0","result":RESULT,"id":ID} with the request's id.
  static SupervisorAnswer result(std::string result_json);
  // {"jsonrpc":"2.0","error":{"code":CODE,"message":MESSAGE},"id":ID}.
  static SupervisorAnswer error(long code, std::string message);
  static SupervisorAnswer body_text(std::string body, unsigned status = 200);
  // Exactly these bytes, then the close; empty: closed without an answer.
  static SupervisorAnswer raw_bytes(std::string bytes);
  // Reads the request and sends nothing, until the client closes the connection.
  static SupervisorAnswer no_answer();

  // The connection stays open after the answer until the client closes it.
  bool keep_open = false;
  bool echoes_id = false;  // `body` is a result or error member to wrap
  std::string member;      // "result" or "error"
};

class FakeSupervisor {
 public:
  // Listens at once; an unscripted method is answered "Method not found".
  explicit FakeSupervisor(std::filesystem::path socket_path);
  ~FakeSupervisor();
  FakeSupervisor(const FakeSupervisor&) = delete;
  FakeSupervisor& operator=(const FakeSupervisor&) = delete;

  // The answer to every later call of `method`.
  void on(const std::string& method, SupervisorAnswer answer);
  // Stops listening and removes the socket file: the supervisor is down.
  void shut_down();

  const std::filesystem::path& socket_path() const { return path_; }
  std::vector<SupervisorRequest> requests() const;
  std::vector<std::string> bodies() const;
  // Connections closed before they sent a single byte.
  std::size_t silent_connections() const;
  // True once the client has closed `count` connections after their request, false
  // after `limit`.
  bool wait_for_client_closes(std::size_t count, std::chrono::milliseconds limit = 10s) const;
  // True once `count` requests have arrived, false after `limit`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = 10s) const;
  // Requests of one JSON-RPC method.
  std::size_t count(std::string_view method) const;

 private:
  void accept_loop();
  void serve(int fd);
  SupervisorAnswer script_for(const SupervisorRequest& request);
  static std::string bytes_of(const SupervisorAnswer& answer, const SupervisorRequest& request);

  std::filesystem::path path_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::thread> connections_;
  std::vector<SupervisorRequest> requests_;
  std::map<std::string, SupervisorAnswer> script_;
  std::size_t silent_ = 0;
  std::size_t client_closes_ = 0;
};

}  // namespace support
