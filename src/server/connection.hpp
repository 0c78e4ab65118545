#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include "src/server/router.hpp"

namespace viewer {

// One HTTP/1 connection: requests read one at a time (pipelined ones in order),
// each answered by the router; ends when the client closes or on an error.
boost::asio::awaitable<void> serve_connection(boost::asio::local::stream_protocol::socket stream,
                                              Router router);

}  // namespace viewer
