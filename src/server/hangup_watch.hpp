#pragma once
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <memory>

namespace viewer {

// Watches a client while its request waits on the books server, and emits `abandon`
// (terminal cancellation) when the client goes away: closes, resets or shuts down its
// sending side. Pipelined bytes are read on into the connection's buffer meanwhile, so
// a client that sent more before leaving is still noticed; once the buffer is full,
// only a hang-up of both directions is seen. `drained`: the last read took all the
// socket had and the event loop has not run since, so the watch first waits for an
// event instead of trying a read that would find nothing.
//
// Plain completion handlers rather than a coroutine: the watch runs beside every
// upstream call. The socket must be in non-blocking mode. `stop` must be called
// before the socket, the buffer or the signal go away; a completion that comes later
// touches none of them.
class HangupWatch {
 public:
  using Socket = boost::asio::local::stream_protocol::socket;

  HangupWatch(Socket& socket, boost::beast::flat_buffer& buffer, bool drained,
              boost::asio::cancellation_signal& abandon);
  ~HangupWatch() { stop(); }
  HangupWatch(const HangupWatch&) = delete;
  HangupWatch& operator=(const HangupWatch&) = delete;

  // Begins watching, unless already stopped.
  void start();
  // Ends the watch; an operation still outstanding is cancelled.
  void stop();
  bool client_left() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace viewer
