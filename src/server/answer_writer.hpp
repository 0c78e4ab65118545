#pragma once
// Writes an answer to the client: a whole one in one send where the socket takes it at
// once, a streamed one part by part as its body source gives them, framed by its
// length, by chunks or by closing the connection. Whenever the socket's buffer is
// full, the client has `client_send_timeout` to take bytes, or it is disconnected.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <string_view>

#include "src/server/http_message.hpp"

namespace viewer {

using ClientSocket = boost::asio::local::stream_protocol::socket;

// How a body's end is told: by its length in the head, by a last empty chunk, or by
// the end of the connection (to an HTTP/1.0 client when the length is not known).
enum class Framing { length, chunked, until_close };

// The socket is in non-blocking mode. False when the client is gone or stalled (logged
// at debug level).
boost::asio::awaitable<bool> write_whole(ClientSocket& socket, std::string_view head,
                                         std::string_view body);

// The head and `response.body`, then each part of `response.rest`, read only once the
// client has taken the part before (so that the books server waits with it). False when
// the connection is to end at once: the client left or stalled, or the body broke off,
// whose framing is then left unfinished, so that the answer cannot pass for complete.
// While the parts are read, the client is watched for leaving; bytes it sends meanwhile
// go to `pipelined`.
boost::asio::awaitable<bool> write_streamed(ClientSocket& socket,
                                            boost::beast::flat_buffer& pipelined,
                                            std::string_view head, Response& response,
                                            Framing framing);

}  // namespace viewer
