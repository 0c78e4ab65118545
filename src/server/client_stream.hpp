#pragma once
// A client's connection as the request code reads it: its socket, the bytes read past
// the request being answered, and what the last read found.

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "core/net/head_limit.hpp"

namespace viewer {

struct ClientStream {
  using Socket = boost::asio::local::stream_protocol::socket;

  // The socket goes into non-blocking mode, for the direct sends of an answer.
  explicit ClientStream(Socket s);

  Socket socket;
  // Bytes of the next requests, read with or after the one being answered. It holds
  // no memory until the client sends more than a short request at once.
  boost::beast::flat_buffer read_ahead{arko::net::max_head_bytes};
  // The last read took all the socket had and the event loop has not run since: a read
  // now would find nothing, so the next one waits for an event first.
  bool drained = false;
};

}  // namespace viewer
