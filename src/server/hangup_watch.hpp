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

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <utility>

#include "src/server/client_stream.hpp"

namespace viewer {

// Runs `call` watched; false when the client left, and the call was cancelled.
boost::asio::awaitable<bool> run_watched(ClientStream& client, boost::asio::awaitable<void> call);

namespace watched_detail {
template <typename T>
boost::asio::awaitable<void> keep_result(boost::asio::awaitable<T> call, std::optional<T>& result) {
  result.emplace(co_await std::move(call));
}
}  // namespace watched_detail

// What `call` gives, or nothing when the client left while it ran.
template <typename T>
boost::asio::awaitable<std::optional<T>> unless_client_leaves(ClientStream& client,
                                                              boost::asio::awaitable<T> call) {
  std::optional<T> result;
  if (!co_await run_watched(client, watched_detail::keep_result(std::move(call), result)))
    co_return std::nullopt;
  co_return result;
}

}  // namespace viewer
