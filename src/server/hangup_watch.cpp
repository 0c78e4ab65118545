#include "src/server/hangup_watch.hpp"

#include <algorithm>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/error.hpp>
#include <memory>

namespace viewer::watched_detail {

namespace asio = boost::asio;
using boost::system::error_code;
using Socket = ClientStream::Socket;

// Bytes the watch reads at a time into the client's buffer.
constexpr std::size_t watch_read_bytes = 8192;

// Shared by the watch's handlers and its `HangupWatch`. The client is touched only while
// `watching`, which ends with the call, before `unless_client_leaves` can return: a
// handler that completes later finds the watch over and touches nothing but this state.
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

namespace {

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

}  // namespace

HangupWatch::HangupWatch(ClientStream& client) : state_(std::make_shared<Watch>(client)) {}

void HangupWatch::start() {
  if (state_->watching) watch(state_);
}

void HangupWatch::end() {
  state_->end();
}

bool HangupWatch::client_left() const {
  return state_->left;
}

asio::cancellation_slot HangupWatch::slot() {
  return state_->abandon.slot();
}

}  // namespace viewer::watched_detail
