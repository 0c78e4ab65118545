#include "tests/support/fake_supervisor.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <stdexcept>

namespace support {

namespace {

// Bounds each wait for input, and so how long a waiting thread takes to notice stopping_.
constexpr int poll_ms = 20;

// The casts matter because tolower is undefined for negative values, which a plain char can hold.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// A send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// vanished client into an error return; otherwise SIGPIPE could end the whole test process.
void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

const char* reason(unsigned status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Whatever";
  }
}

}  // namespace

std::optional<std::string> SupervisorRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equal_ignoring_case(key, name)) return value;
  return std::nullopt;
}

// Only the member's JSON is stored here. The envelope is added in bytes_of, once the request and
// its id are known.
SupervisorAnswer SupervisorAnswer::result(std::string result_json) {
  SupervisorAnswer answer;
  answer.body = std::move(result_json);
  answer.echoes_id = true;
  answer.member = "result";
  return answer;
}

// Building the object with the JSON library escapes the message, so it may hold quotes.
SupervisorAnswer SupervisorAnswer::error(long code, std::string message) {
  SupervisorAnswer answer;
  answer.body = nlohmann::json{{"code", code}, {"message", message}}.dump();
  answer.echoes_id = true;
  answer.member = "error";
  return answer;
}

// echoes_id stays false, so the body goes out unwrapped, which allows text that is not JSON-RPC or
// not JSON at all.
SupervisorAnswer SupervisorAnswer::body_text(std::string body, unsigned status) {
  SupervisorAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

SupervisorAnswer SupervisorAnswer::raw_bytes(std::string bytes) {
  SupervisorAnswer answer;
  answer.raw = std::move(bytes);
  return answer;
}

SupervisorAnswer SupervisorAnswer::no_answer() {
  SupervisorAnswer answer = raw_bytes("");
  answer.keep_open = true;
  return answer;
}

// The path must leave room for its terminating zero: sun_path holds 108 bytes on Linux, so 107
// characters fit and 108 throw. A stale socket file is removed because bind would fail on it. The
// thread starts last, when the socket already listens.
FakeSupervisor::FakeSupervisor(std::filesystem::path socket_path) : path_(std::move(socket_path)) {
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = path_.string();
  if (listener_ < 0 || path.size() >= sizeof address.sun_path)
    throw std::runtime_error("fake supervisor: socket");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  std::filesystem::remove(path_);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0)
    throw std::runtime_error("fake supervisor: bind " + path);
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeSupervisor::~FakeSupervisor() {
  shut_down();
}

void FakeSupervisor::shut_down() {
  // The exchange lets only the first call through, so the destructor does nothing after a test has
  // shut the server down itself.
  if (stopping_.exchange(true)) return;
  // Once the acceptor has ended, no new connection thread can appear and nothing polls the
  // listener, so it can be closed.
  acceptor_.join();
  ::close(listener_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  std::vector<std::thread> threads;
  {
    // The threads are moved out under the lock but joined without it. They take the same mutex in
    // serve, so joining while holding it could deadlock.
    std::lock_guard lock(mutex_);
    threads.swap(connections_);
  }
  for (auto& thread : threads) thread.join();
}

void FakeSupervisor::on(const std::string& method, SupervisorAnswer answer) {
  std::lock_guard lock(mutex_);
  script_[method] = std::move(answer);
}

std::vector<SupervisorRequest> FakeSupervisor::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeSupervisor::bodies() const {
  std::vector<std::string> out;
  for (const auto& request : requests()) out.push_back(request.body);
  return out;
}

std::size_t FakeSupervisor::silent_connections() const {
  std::lock_guard lock(mutex_);
  return silent_;
}

// Works on the copy from requests(), so the lock is not held while counting. Each comparison adds
// 0 or 1.
std::size_t FakeSupervisor::count(std::string_view method) const {
  std::size_t n = 0;
  for (const auto& request : requests()) n += request.method == method;
  return n;
}

bool FakeSupervisor::wait_for_client_closes(std::size_t count,
                                            std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, limit, [&] { return client_closes_ >= count; });
}

bool FakeSupervisor::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void FakeSupervisor::accept_loop() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    // A timeout leads back to the check of stopping_; a blocking accept would keep shut_down
    // waiting for one more client.
    if (::poll(&ready, 1, poll_ms) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // The lambda owns the descriptor and closes it after serve returns, by whichever path.
    connections_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

// One request per connection, then the answer and the close.
void FakeSupervisor::serve(int fd) {
  SupervisorRequest request;
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0)
    request.peer_pid = credentials.pid;

  std::string data;
  std::size_t head_end = std::string::npos, body_length = 0;
  for (;;) {
    if (head_end != std::string::npos && data.size() >= head_end + 4 + body_length) break;
    if (stopping_) return;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, poll_ms) <= 0) continue;
    char buffer[4096];
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      if (data.empty()) {
        std::lock_guard lock(mutex_);
        ++silent_;
      }
      return;
    }
    data.append(buffer, static_cast<std::size_t>(got));
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      std::string_view head(data.data(), head_end);
      auto line_end = head.find("\r\n");
      request.request_line = std::string(head.substr(0, line_end));
      while (line_end != std::string_view::npos) {
        head.remove_prefix(line_end + 2);
        line_end = head.find("\r\n");
        auto line = head.substr(0, line_end);
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(std::string(line.substr(0, colon)),
                                     trim(line.substr(colon + 1)));
      }
      if (auto declared = request.header("content-length")) body_length = std::stoul(*declared);
    }
  }
  request.body = data.substr(head_end + 4, body_length);
  auto parsed = nlohmann::json::parse(request.body, nullptr, false);
  if (parsed.is_object()) {
    if (parsed.contains("method") && parsed["method"].is_string())
      request.method = parsed["method"];
    if (parsed.contains("params")) request.params = parsed["params"];
  }

  SupervisorAnswer scripted = script_for(request);
  std::string answer = bytes_of(scripted, request);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  arrived_.notify_all();
  send_all(fd, answer);
  if (!scripted.keep_open) ::shutdown(fd, SHUT_WR);
  // Let the client read everything before the close.
  for (int i = 0; (scripted.keep_open || i < 100) && !stopping_; ++i) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, poll_ms) > 0) {
      char sink[512];
      if (::recv(fd, sink, sizeof sink, 0) <= 0) {
        {
          std::lock_guard lock(mutex_);
          ++client_closes_;
        }
        arrived_.notify_all();
        break;
      }
    }
  }
}

// Returns a copy, so a later call of on() cannot change an answer that is being sent.
SupervisorAnswer FakeSupervisor::script_for(const SupervisorRequest& request) {
  std::lock_guard lock(mutex_);
  auto found = script_.find(request.method);
  return found != script_.end() ? found->second
                                : SupervisorAnswer::error(-32601, "Method not found");
}

std::string FakeSupervisor::bytes_of(const SupervisorAnswer& answer,
                                     const SupervisorRequest& request) {
  // Tests whether raw is set, not whether it holds bytes: an empty string sends nothing.
  if (answer.raw) return *answer.raw;
  std::string body = answer.body;
  if (answer.echoes_id) {
    // dump() keeps the id's JSON type, so 7 comes back as 7 and "x" as "x" with its quotes. A
    // request without an id, or with an unreadable body, gets null.
    std::string id = "null";
    auto parsed = nlohmann::json::parse(request.body, nullptr, false);
    if (parsed.is_object() && parsed.contains("id")) id = parsed["id"].dump();
    body = "{\"jsonrpc\":\"2.0\",\"" + answer.member + "\":" + answer.body + ",\"id\":" + id + "}";
  }
  return "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         (answer.keep_open ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + body;
}

}  // namespace support
