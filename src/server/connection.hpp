#pragma once
#include <boost/asio/local/stream_protocol.hpp>

#include "src/server/router.hpp"

namespace viewer {

// Serves one HTTP/1 connection on the socket's executor, from a call made there: requests
// read one at a time (pipelined ones in order), each answered by the router; it ends
// when the client closes or on an error. Returns at once.
void serve_connection(boost::asio::local::stream_protocol::socket stream, Router router);

}  // namespace viewer
