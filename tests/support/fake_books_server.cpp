#include "tests/support/fake_books_server.hpp"

#include <stdlib.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <stdexcept>

namespace support {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Socket = asio::local::stream_protocol::socket;

namespace {

// Makes co_await return the error as the first part of a tuple instead of throwing, so the loops
// below can end quietly when a peer leaves.
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Folds ASCII letters only, whatever the locale: 'A' (65) plus 32 is 'a' (97). Comparing the sizes
// first keeps b[i] in range.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A Content-Length is added only if the script gives no framing header of its own: a body of "{}"
// gets "Content-Length: 2". A scripted length or Transfer-Encoding goes out untouched, even when
// it does not match the body.
std::string answer_bytes(const ScriptedAnswer& answer) {
  std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " ";
  auto reason = http::obsolete_reason(static_cast<http::status>(answer.status));
  out.append(reason.data(), reason.size());
  out += "\r\n";
  bool framed = false;
  for (const auto& [name, value] : answer.headers) {
    framed = framed || same_name(name, "content-length") || same_name(name, "transfer-encoding");
    out += name + ": " + value + "\r\n";
  }
  if (!framed) out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  out += "\r\n";
  out += answer.body;
  return out;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (same_name(key, name)) return value;
  return std::nullopt;
}

ScriptedAnswer ScriptedAnswer::json(std::string body, unsigned status) {
  return with(status, {{"Content-Type", "application/json"}}, std::move(body));
}

// The text is spliced in unparsed, so it must be valid JSON already. The id is fixed at 1,
// whatever id the request carried.
ScriptedAnswer ScriptedAnswer::rpc_result(std::string_view result) {
  return json(R"({"jsonrpc":"2.0","id":1,"result":)" + std::string(result) + "}");
}

// The message is placed between quotes without escaping, so a quote or backslash in it must arrive
// already escaped.
ScriptedAnswer ScriptedAnswer::rpc_error(std::string_view message) {
  return json(R"({"jsonrpc":"2.0","id":1,"error":{"code":-1,"message":")" + std::string(message) +
              "\"}}");
}

ScriptedAnswer ScriptedAnswer::with(unsigned status,
                                    std::vector<std::pair<std::string, std::string>> headers,
                                    std::string body) {
  ScriptedAnswer answer;
  answer.status = status;
  answer.headers = std::move(headers);
  answer.body = std::move(body);
  return answer;
}

ScriptedAnswer ScriptedAnswer::raw_bytes(std::string bytes) {
  ScriptedAnswer answer;
  answer.kind = Kind::raw;
  answer.body = std::move(bytes);
  return answer;
}

ScriptedAnswer ScriptedAnswer::close_without_answer() {
  ScriptedAnswer answer;
  answer.kind = Kind::close;
  return answer;
}

ScriptedAnswer ScriptedAnswer::hold_until_client_leaves() {
  ScriptedAnswer answer;
  answer.kind = Kind::hold;
  return answer;
}

ScriptedAnswer ScriptedAnswer::in_parts(std::vector<std::string> parts) {
  ScriptedAnswer answer;
  answer.kind = Kind::parts;
  answer.parts = std::move(parts);
  return answer;
}

struct FakeBooksServer::Impl {
  asio::io_context io;
  asio::local::stream_protocol::acceptor acceptor{io};
  std::thread thread;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::deque<ScriptedAnswer> queued;
  ScriptedAnswer fallback = ScriptedAnswer::json(R"({"jsonrpc":"2.0","id":1,"result":{}})");
  std::vector<RecordedRequest> recorded;
  std::size_t accepted = 0;
  std::size_t closed = 0;
  std::size_t releases = 0;  // given by the test
  std::size_t released = 0;  // taken by parts written

  // Recording and choosing happen under one lock, so queued answers are handed out in the order of
  // the recorded requests, even across connections. Waiters are woken here, before the answer is
  // written, so a recorded request may still be unanswered.
  ScriptedAnswer take_answer(RecordedRequest request) {
    std::lock_guard lock(mutex);
    recorded.push_back(std::move(request));
    changed.notify_all();
    if (queued.empty()) return fallback;
    ScriptedAnswer answer = std::move(queued.front());
    queued.pop_front();
    return answer;
  }

  void count(std::size_t& counter) {
    std::lock_guard lock(mutex);
    ++counter;
    changed.notify_all();
  }

  // The condition runs with the mutex held, so it must read the fields directly; calling an
  // accessor that locks again would deadlock.
  template <typename Done>
  bool wait(std::chrono::milliseconds limit, Done done) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, done);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(as_result);
      if (error) co_return;
      count(accepted);
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }

  // Returns when the client closes its side (or anything else ends the stream).
  static asio::awaitable<void> wait_for_client_close(Socket& socket) {
    char scratch[4096];
    for (;;) {
      auto [error, n] = co_await socket.async_read_some(asio::buffer(scratch), as_result);
      if (error) co_return;
    }
  }

  bool take_release() {
    std::lock_guard lock(mutex);
    if (released == releases) return false;
    ++released;
    return true;
  }

  // Each part after the first waits for a release; false when a write failed.
  asio::awaitable<bool> write_parts(Socket& socket, const std::vector<std::string>& parts) {
    asio::steady_timer pause(socket.get_executor());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      while (i > 0 && !take_release()) {
        pause.expires_after(5ms);
        co_await pause.async_wait(as_result);
      }
      auto [error, written] = co_await asio::async_write(socket, asio::buffer(parts[i]), as_result);
      if (error) co_return false;
    }
    co_return true;
  }

  asio::awaitable<void> session(Socket socket) {
    boost::beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(1 << 20);
      parser.body_limit(boost::none);
      auto [error, n] = co_await http::async_read(socket, buffer, parser, as_result);
      if (error) break;
      auto& message = parser.get();
      RecordedRequest request;
      request.method = std::string(message.method_string());
      request.target = std::string(message.target());
      for (const auto& field : message)
        request.headers.emplace_back(field.name_string(), field.value());
      request.body = std::move(message.body());

      ScriptedAnswer answer = take_answer(std::move(request));
      if (answer.kind == ScriptedAnswer::Kind::close) break;
      if (answer.kind == ScriptedAnswer::Kind::hold) {
        co_await wait_for_client_close(socket);
        break;
      }
      if (answer.kind == ScriptedAnswer::Kind::parts) {
        if (co_await write_parts(socket, answer.parts)) co_await wait_for_client_close(socket);
        break;
      }
      if (answer.delay.count() > 0) {
        asio::steady_timer pause(socket.get_executor(), answer.delay);
        co_await pause.async_wait(as_result);
      }
      std::string bytes =
          answer.kind == ScriptedAnswer::Kind::raw ? answer.body : answer_bytes(answer);
      auto [write_error, written] =
          co_await asio::async_write(socket, asio::buffer(bytes), as_result);
      if (write_error || answer.kind == ScriptedAnswer::Kind::raw) break;
    }
    boost::system::error_code ignored;
    socket.shutdown(Socket::shutdown_both, ignored);
    socket.close(ignored);
    count(closed);
  }
};

// A leftover socket file would make bind fail, so it is removed first. The accept loop is queued
// before the thread starts, because run() returns at once when the context has no work.
FakeBooksServer::FakeBooksServer(std::filesystem::path socket_path)
    : socket_path_(std::move(socket_path)), impl_(std::make_unique<Impl>()) {
  std::filesystem::remove(socket_path_);
  asio::local::stream_protocol::endpoint endpoint(socket_path_.string());
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

// Stopping the context makes run() return even while sessions are held or paused, so the join does
// not wait for clients. Those sessions do not reach their closing count.
FakeBooksServer::~FakeBooksServer() {
  impl_->io.stop();
  impl_->thread.join();
  std::error_code ignored;
  std::filesystem::remove(socket_path_, ignored);
}

void FakeBooksServer::push_answer(ScriptedAnswer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->queued.push_back(std::move(answer));
}

void FakeBooksServer::set_default_answer(ScriptedAnswer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->fallback = std::move(answer);
}

// Returns a copy, so the test can look through it while the server goes on recording.
std::vector<RecordedRequest> FakeBooksServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded;
}

std::size_t FakeBooksServer::connections_accepted() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

std::size_t FakeBooksServer::connections_closed() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->closed;
}

void FakeBooksServer::release_part() {
  std::lock_guard lock(impl_->mutex);
  ++impl_->releases;
}

// Counts the total since construction, not new arrivals: after two requests, waiting for one more
// means passing 3.
bool FakeBooksServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
  return impl_->wait(limit, [&] { return impl_->recorded.size() >= count; });
}

bool FakeBooksServer::wait_for_closed_connections(std::size_t count,
                                                  std::chrono::milliseconds limit) const {
  return impl_->wait(limit, [&] { return impl_->closed >= count; });
}

// mkdtemp replaces the X characters in place, so the pattern itself becomes the directory's path.
ScratchDir::ScratchDir() {
  std::string pattern = "/tmp/arko-books-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace support
