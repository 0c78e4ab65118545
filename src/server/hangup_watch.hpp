#pragma once
// A call made for a client, run while the client is watched for leaving: closing,
// resetting or shutting down its sending side. A client that leaves cancels the call
// (terminal cancellation, so that an upstream connection closes at once), and what the
// call then ends with is dropped.
//
// The rule that decides when the watch starts: the call runs up to its first wait
// before the client is watched. So a call that answers without waiting (a request
// refused before any upstream call) is answered even to a client that has already
// shut down its side, as a client that sends a request and then shuts down expects.
//
// While the call waits, bytes the client sends are read on into its `read_ahead`, so
// that a client that sent more before leaving is still noticed; once that buffer is
// full, only a hang-up of both directions is seen.

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "src/server/client_stream.hpp"

namespace viewer {

namespace watched_detail {

struct Watch;

// The watch over one call, for `unless_client_leaves` alone. Its state is shared with
// the handlers of its socket operations; it touches the client only until `end`,
// which comes when the call ends, before `unless_client_leaves` can return.
class HangupWatch {
 public:
  explicit HangupWatch(ClientStream& client);
  // Begins watching, unless the call has already ended.
  void start();
  // Ends the watch; an operation of it still outstanding is cancelled.
  void end();
  bool client_left() const;
  // Where the call is cancelled when the client leaves.
  boost::asio::cancellation_slot slot();

 private:
  std::shared_ptr<Watch> state_;
};

// The watch ends the moment the call ends, answer or exception, before its completion
// is delivered: a hang-up seen later cancels nothing.
template <typename T>
boost::asio::awaitable<T> ending_the_watch(boost::asio::awaitable<T> call, HangupWatch& watch) {
  struct EndOnExit {
    HangupWatch& watch;
    ~EndOnExit() { watch.end(); }
  } end_on_exit{watch};
  co_return co_await std::move(call);
}

}  // namespace watched_detail

// What `call` gives, or nothing when the client left while it ran (then whatever the
// call ended with, an exception included, is dropped). `T` is default-constructible.
template <typename T>
boost::asio::awaitable<std::optional<T>> unless_client_leaves(ClientStream& client,
                                                              boost::asio::awaitable<T> call) {
  namespace asio = boost::asio;
  constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
  watched_detail::HangupWatch watch(client);
  auto [fault, result] =
      co_await asio::async_initiate<const decltype(use_tuple)&, void(std::exception_ptr, T)>(
          [&](auto handler) {
            // The call runs in a coroutine of its own, so that the watch can cancel it
            // without cancelling the caller. On this thread, co_spawn runs the call up
            // to its first wait before returning; only then does the watch start.
            asio::co_spawn(client.socket.get_executor(),
                           watched_detail::ending_the_watch(std::move(call), watch),
                           asio::bind_cancellation_slot(watch.slot(), std::move(handler)));
            watch.start();
          },
          use_tuple);
  // The event loop may have run since the client's last read.
  client.drained = false;
  if (watch.client_left()) co_return std::nullopt;
  if (fault) std::rethrow_exception(fault);
  co_return std::optional<T>(std::move(result));
}

}  // namespace viewer
