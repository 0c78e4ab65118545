#include "src/server/hangup_watch.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <memory>

namespace viewer {

namespace asio = boost::asio;
using boost::system::error_code;
using Socket = ClientStream::Socket;

namespace {

// Bytes the watch reads at a time into the client's buffer.
constexpr std::size_t watch_read_bytes = 8192;

// Shared by the watch's handlers and `run_watched`. The client is touched only while
// `watching`, which ends with the call, before `run_watched` can return: a handler that
// completes later finds the watch over and touches nothing but this state.
struct Watch {
  explicit Watch(ClientStream& c) : client(c) {}
  ClientStream& client;
  asio::cancellation_signal abandon;
  bool watching = true;
  bool waiting = false;  // an operation of the watch is outstanding on the socket
  bool left = false;

  void leave() {
    left = true;
    abandon.emit(asio::cancellation_type::terminal);
  }

  void end() {
    watching = false;
    // Only the watch has an operation on the socket while the call runs.
    if (waiting) {
      error_code ignored;
      client.socket.cancel(ignored);
    }
  }
};

void watch(const std::shared_ptr<Watch>& state);

void on_readable(const std::shared_ptr<Watch>& state, const error_code& error) {
  state->waiting = false;
  if (!state->watching) return;
  if (error) return state->leave();
  state->client.drained = false;
  watch(state);
}

// Reads what has arrived until the socket has nothing more, then waits for the next
// event; an end of the stream or an error means the client left.
void watch(const std::shared_ptr<Watch>& state) {
  ClientStream& client = state->client;
  auto& buffer = client.read_ahead;
  for (;;) {
    std::size_t room = buffer.max_size() - buffer.size();
    if (room == 0) {
      state->waiting = true;
      client.socket.async_wait(Socket::wait_error, [state](const error_code&) {
        state->waiting = false;
        if (state->watching) state->leave();
      });
      return;
    }
    if (client.drained) break;
    error_code error;
    std::size_t got = client.socket.read_some(
        buffer.prepare(std::min<std::size_t>(room, watch_read_bytes)), error);
    if (error == asio::error::would_block) break;
    if (error) return state->leave();
    buffer.commit(got);
  }
  state->waiting = true;
  client.socket.async_wait(Socket::wait_read,
                           [state](const error_code& error) { on_readable(state, error); });
}

// The watch ends the moment the call ends, answer or exception, before its completion
// is delivered: a hang-up seen later cancels nothing.
asio::awaitable<void> ending_the_watch(asio::awaitable<void> call, Watch& state) {
  struct EndOnExit {
    Watch& state;
    ~EndOnExit() { state.end(); }
  } end_on_exit{state};
  co_await std::move(call);
}

}  // namespace

asio::awaitable<bool> run_watched(ClientStream& client, asio::awaitable<void> call) {
  auto state = std::make_shared<Watch>(client);
  constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
  auto [fault] =
      co_await asio::async_initiate<const decltype(use_tuple)&, void(std::exception_ptr)>(
          [&](auto handler) {
            // The call runs in a coroutine of its own, so that the watch can cancel it
            // without cancelling the caller. On this thread, co_spawn runs the call up to
            // its first wait before returning; only then does the watch start.
            asio::co_spawn(client.socket.get_executor(), ending_the_watch(std::move(call), *state),
                           asio::bind_cancellation_slot(state->abandon.slot(), std::move(handler)));
            if (state->watching) watch(state);
          },
          use_tuple);
  // The event loop may have run since the client's last read.
  client.drained = false;
  if (state->left) co_return false;  // whatever the call ended with is dropped
  if (fault) std::rethrow_exception(fault);
  co_return true;
}

}  // namespace viewer
