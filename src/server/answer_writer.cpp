#include "src/server/answer_writer.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <charconv>
#include <memory>
#include <optional>
#include <span>

#include "src/base/logging.hpp"
#include "src/server/client_send_timeout.hpp"
#include "src/server/hangup_watch.hpp"

namespace viewer {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

using asio::use_awaitable;
constexpr auto use_tuple = asio::as_tuple(use_awaitable);

void log_connection_error(const error_code& error) {
  LOG_DEBUG("Unix socket connection error: " + error.message());
}

// Drops the first `sent` bytes from the front of `buffers`, and the buffers left empty.
void consume(std::span<asio::const_buffer>& buffers, std::size_t sent) {
  while (!buffers.empty() && sent >= buffers.front().size()) {
    sent -= buffers.front().size();
    buffers = buffers.subspan(1);
  }
  if (sent != 0) buffers.front() += sent;
}

// What the stall timer's handler may touch: it outlives the wait it was set for, and
// acts only while that wait is still the one under way.
struct StallWatch {
  explicit StallWatch(ClientSocket& s) : socket(&s), timer(s.get_executor()) {}
  ClientSocket* socket;
  asio::steady_timer timer;
  unsigned wait = 0;
  bool waiting = false;
  bool stalled = false;
};

// Waits until the socket has room again, at most `client_send_timeout`.
asio::awaitable<error_code> wait_for_room(ClientSocket& socket,
                                          std::shared_ptr<StallWatch>& watch) {
  if (!watch) watch = std::make_shared<StallWatch>(socket);
  unsigned wait = ++watch->wait;
  watch->waiting = true;
  watch->timer.expires_after(client_send_timeout);
  watch->timer.async_wait([watch = std::weak_ptr(watch), wait](const error_code& error) {
    auto state = watch.lock();
    if (error || !state || !state->waiting || state->wait != wait) return;
    state->stalled = true;
    error_code ignored;
    state->socket->cancel(ignored);
  });
  auto [error] = co_await socket.async_wait(ClientSocket::wait_write, use_tuple);
  watch->waiting = false;
  watch->timer.cancel();
  if (watch->stalled) co_return asio::error::timed_out;
  co_return error;
}

// The rest of `buffers`, once a send found the socket's buffer full: sent as room comes.
asio::awaitable<error_code> send_rest(ClientSocket& socket, std::span<asio::const_buffer> buffers) {
  std::shared_ptr<StallWatch> stall;
  while (!buffers.empty()) {
    if (error_code waited = co_await wait_for_room(socket, stall)) co_return waited;
    error_code error;
    std::size_t sent = socket.send(buffers, 0, error);
    if (error && error != asio::error::would_block) co_return error;
    consume(buffers, sent);
  }
  co_return error_code{};
}

// What the socket takes now, in one send, and the rest as room comes. (A send that took
// less than all found the socket's buffer full.)
asio::awaitable<error_code> send_all(ClientSocket& socket, std::span<asio::const_buffer> buffers) {
  error_code error;
  std::size_t sent = socket.send(buffers, 0, error);
  if (error && error != asio::error::would_block) co_return error;
  consume(buffers, sent);
  if (buffers.empty()) co_return error_code{};
  co_return co_await send_rest(socket, buffers);
}

// One part of a streamed body, after the head when there is one.
asio::awaitable<error_code> send_part(ClientSocket& socket, std::string_view head,
                                      std::string_view part, Framing framing) {
  std::array<char, 20> size_line;
  std::string_view size_text;
  if (framing == Framing::chunked && !part.empty()) {
    char* end = std::to_chars(size_line.data(), size_line.data() + 16, part.size(), 16).ptr;
    *end++ = '\r';
    *end++ = '\n';
    size_text = {size_line.data(), end};
  }
  std::array buffers{asio::buffer(head), asio::buffer(size_text), asio::buffer(part),
                     asio::buffer(size_text.empty() ? std::string_view() : "\r\n")};
  co_return co_await send_all(socket, buffers);
}

bool cancelled(const asio::cancellation_state& state) {
  return state.cancelled() != asio::cancellation_type::none;
}

// The streaming itself, run as a call of its own so that a client that leaves cancels it.
asio::awaitable<bool> stream_parts(ClientSocket& socket, std::string_view head, Response& response,
                                   Framing framing) {
  co_await asio::this_coro::throw_if_cancelled(false);
  auto cancellation = co_await asio::this_coro::cancellation_state;
  std::string_view part = response.body;
  for (;;) {
    if (error_code error = co_await send_part(socket, head, part, framing)) {
      if (!cancelled(cancellation)) log_connection_error(error);
      co_return false;
    }
    head = {};
    if (response.body.capacity() != 0) std::string().swap(response.body);  // sent: it goes
    auto next = co_await response.rest->next();
    if (cancelled(cancellation)) co_return false;
    if (!next) {
      LOG_DEBUG("Unix socket connection error: " + next.error());
      co_return false;
    }
    if (next->empty()) break;
    part = *next;
  }
  response.rest.reset();  // the source's own connection closes now
  if (framing == Framing::chunked) {
    std::array last{asio::buffer(std::string_view("0\r\n\r\n"))};
    if (error_code error = co_await send_all(socket, last)) {
      log_connection_error(error);
      co_return false;
    }
  }
  co_return true;
}

}  // namespace

asio::awaitable<bool> write_whole(ClientSocket& socket, std::string_view head,
                                  std::string_view body) {
  // Most answers fit in the socket's send buffer: they go out in this one send, without
  // a trip through the event loop.
  std::array buffers{asio::buffer(head), asio::buffer(body)};
  error_code error;
  std::size_t sent = socket.send(buffers, 0, error);
  if (!error && sent == head.size() + body.size()) co_return true;
  if (!error || error == asio::error::would_block) {
    std::span<asio::const_buffer> rest(buffers);
    consume(rest, error ? 0 : sent);
    error = co_await send_rest(socket, rest);
  }
  if (error) log_connection_error(error);
  co_return !error;
}

asio::awaitable<bool> write_streamed(ClientStream& client, std::string_view head,
                                     Response& response, Framing framing) {
  auto streamed =
      co_await unless_client_leaves(client, stream_parts(client.socket, head, response, framing));
  co_return streamed.value_or(false);
}

}  // namespace viewer
