#pragma once
// Writes an answer to the client: a whole one in one send where the socket takes it at
// once, a streamed one part by part as its body source gives them, framed by its
// length, by chunks or by closing the connection. Whenever the socket's buffer is
// full, the client has `client_send_timeout` to take bytes, or it is disconnected.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <string_view>

#include "src/server/answer_head.hpp"
#include "src/server/client_stream.hpp"
#include "src/server/http_message.hpp"

namespace viewer {

using ClientSocket = boost::asio::local::stream_protocol::socket;

// The socket is in non-blocking mode. False when the client is gone or stalled (logged
// at debug level).
boost::asio::awaitable<bool> write_whole(ClientSocket& socket, std::string_view head,
                                         std::string_view body);

// The head and `response.body`, then each part of `response.rest`, read only once the
// client has taken the part before (so that the books server waits with it). False when
// the connection is to end at once: the client left or stalled, or the body broke off,
// whose framing is then left unfinished, so that the answer cannot pass for complete.
// While the parts are read, the client is watched for leaving, as a call made for it is.
boost::asio::awaitable<bool> write_streamed(ClientStream& client, std::string_view head,
                                            Response& response, Framing framing);

}  // namespace viewer
