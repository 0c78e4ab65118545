#include "src/server/hangup_watch.hpp"

#include <algorithm>
#include <boost/asio/error.hpp>

namespace viewer {

namespace asio = boost::asio;
using boost::system::error_code;

struct HangupWatch::State {
  Socket* socket;
  boost::beast::flat_buffer* buffer;
  asio::cancellation_signal* abandon;
  bool drained;
  bool stopped = false;
  bool waiting = false;  // an operation of the watch is outstanding on the socket
  bool left = false;

  void leave() {
    left = true;
    abandon->emit(asio::cancellation_type::terminal);
  }
};

namespace {

using State = HangupWatch::State;
using Socket = HangupWatch::Socket;

void watch(const std::shared_ptr<State>& state);

void on_ready(const std::shared_ptr<State>& state, const error_code& error) {
  state->waiting = false;
  if (state->stopped) return;
  if (error) return state->leave();
  state->drained = false;
  watch(state);
}

// Reads what has arrived until the socket has nothing more, then waits for the next
// event; any end of the stream or error means the client left.
void watch(const std::shared_ptr<State>& state) {
  auto& buffer = *state->buffer;
  for (;;) {
    std::size_t room = buffer.max_size() - buffer.size();
    if (room == 0) {
      state->waiting = true;
      state->socket->async_wait(Socket::wait_error, [state](const error_code&) {
        state->waiting = false;
        if (!state->stopped) state->leave();
      });
      return;
    }
    if (state->drained) break;
    error_code error;
    std::size_t got =
        state->socket->read_some(buffer.prepare(std::min<std::size_t>(room, 8192)), error);
    if (error == asio::error::would_block) break;
    if (error) return state->leave();
    buffer.commit(got);
  }
  state->waiting = true;
  state->socket->async_wait(Socket::wait_read,
                            [state](const error_code& error) { on_ready(state, error); });
}

}  // namespace

HangupWatch::HangupWatch(Socket& socket, boost::beast::flat_buffer& buffer, bool drained,
                         asio::cancellation_signal& abandon)
    : state_(std::make_shared<State>(State{&socket, &buffer, &abandon, drained})) {}

void HangupWatch::start() {
  if (!state_->stopped) watch(state_);
}

void HangupWatch::stop() {
  if (state_->stopped) return;
  state_->stopped = true;
  if (state_->waiting) {
    // Only the watch has an operation on the socket while the call runs.
    error_code ignored;
    state_->socket->cancel(ignored);
  }
}

bool HangupWatch::client_left() const {
  return state_->left;
}

}  // namespace viewer
