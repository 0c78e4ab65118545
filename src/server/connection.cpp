#include "src/server/connection.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "src/base/logging.hpp"
#include "src/server/answer_head.hpp"
#include "src/server/answer_writer.hpp"
#include "src/server/client_stream.hpp"
#include "src/server/hangup_watch.hpp"
#include "src/server/request_reader.hpp"
#include "src/server/worker_activity.hpp"

namespace viewer {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::beast::error_code;
using Socket = asio::local::stream_protocol::socket;

namespace {

using asio::use_awaitable;
constexpr auto use_tuple = asio::as_tuple(use_awaitable);

asio::awaitable<void> refuse(Socket& socket, unsigned status) {
  AnswerHead head = write_answer_head(empty_response(status), {});
  co_await write_whole(socket, head.text, {});
}

// The head, parsed where it arrived (`arrived`, read into the connection's first bytes,
// or the bytes read ahead) if it came whole; what follows it goes into the bytes read
// ahead. Not a coroutine: most heads come whole, and then nothing waits.
error_code parse_arrived_head(ClientStream& client, std::string_view arrived,
                              RequestReader& reader) {
  error_code error;
  auto& buffer = client.read_ahead;
  if (!arrived.empty()) {
    std::size_t used = reader.put(asio::buffer(arrived), error);
    arrived.remove_prefix(used);
    if (!arrived.empty())
      buffer.commit(asio::buffer_copy(buffer.prepare(arrived.size()), asio::buffer(arrived)));
  } else {
    buffer.consume(reader.put(buffer.data(), error));
  }
  return error;
}

bool head_incomplete(const error_code& error, const RequestReader& reader) {
  return error == http::error::need_more || (!error && !reader.is_header_done());
}

// The rest of a head that did not come whole, from the socket.
asio::awaitable<error_code> read_rest_of_head(ClientStream& client, RequestReader& reader) {
  client.drained = false;
  auto [error, head_bytes] =
      co_await http::async_read_header(client.socket, client.read_ahead, reader, use_tuple);
  co_return error;
}

// A head that could not be read ends the connection, after its refusal where one is due.
asio::awaitable<void> end_unread(Socket& socket, const error_code& error,
                                 const RequestReader& reader) {
  if (error == http::error::end_of_stream && !reader.got_some()) co_return;  // between requests
  LOG_DEBUG("Unix socket connection error: " + error.message());
  if (unsigned status = head_refusal(error, reader)) co_await refuse(socket, status);
}

// The body, after an interim 100 Continue when the client waits for one. A body that
// cannot be read is left out of the request, which says why; the handler still
// answers. False when the client is gone.
asio::awaitable<bool> read_body(ClientStream& client, RequestReader& reader) {
  client.drained = false;
  if (reader.expect_continue()) {
    constexpr std::string_view interim = "HTTP/1.1 100 Continue\r\n\r\n";
    auto [error, sent] =
        co_await asio::async_write(client.socket, asio::buffer(interim), use_tuple);
    if (error) co_return false;
  }
  auto [error, body_bytes] =
      co_await http::async_read(client.socket, client.read_ahead, reader, use_tuple);
  if (error) {
    Request& request = reader.request;
    request.body.clear();
    request.body_status = reader.too_large() ? BodyStatus::too_large : BodyStatus::failed;
    request.body_error = error.message();
  }
  co_return true;
}

// False when the connection is to end.
asio::awaitable<bool> write_answer(ClientStream& client, Response& response,
                                   const AnswerHeadOptions& options) {
  AnswerHead head = write_answer_head(response, options);
  bool send_body = !options.head_request && status_has_body(response.status);
  bool written = send_body && response.rest
                     ? co_await write_streamed(client, head.text, response, options.framing)
                     : co_await write_whole(client.socket, head.text,
                                            send_body ? std::string_view(response.body) : "");
  if (!written) co_return false;
  if (head.close) {
    error_code ignored;
    client.socket.shutdown(Socket::shutdown_send, ignored);
    co_return false;
  }
  co_return true;
}

// One request, from `arrived` (bytes read, not yet in the buffer) and the bytes read
// ahead on: read, answered, written. False when the connection is to end. Its own frame,
// so that an idle connection holds none of this.
asio::awaitable<bool> serve_request(ClientStream& client, std::string_view arrived,
                                    const Router& router) {
  RequestReader reader;
  error_code error = parse_arrived_head(client, arrived, reader);
  if (head_incomplete(error, reader)) error = co_await read_rest_of_head(client, reader);
  if (error) {
    co_await end_unread(client.socket, error, reader);
    co_return false;
  }
  Request& request = reader.request;
  RouteMatch match = router.find(target_path(request.target));
  reader.set_body_limit(router.body_limit(match));
  bool keep_alive = reader.keep_alive() && !reader.must_close();
  if (!reader.is_done()) {
    if (!co_await read_body(client, reader)) co_return false;
    // After a body that could not be read, the rest of the stream cannot be trusted.
    if (request.body_status != BodyStatus::complete) keep_alive = false;
  }

  RequestInProgress in_progress;
  std::optional<Response> response;
  if (router.calls_upstream(request, match))
    // A client that leaves cancels the call, and so closes its upstream connection.
    response = co_await unless_client_leaves(client, router.respond(request, match));
  else
    response = co_await router.respond(request, match);
  if (!response) co_return false;  // the client left
  AnswerHeadOptions options{.version = reader.version(),
                            .head_request = request.method == "HEAD",
                            .keep_alive = keep_alive,
                            .framing = framing_for(*response, reader.version())};
  co_return co_await write_answer(client, *response, options);
}

// What a connection holds between requests: the client's stream, whose buffer holds no
// memory until the client sends more than a short request at once. The first bytes of
// a request land in `first_bytes`, where a head that came whole is parsed. (Reading
// rather than waiting for readability saves a system call per request.) No coroutine
// frame lives while the connection is idle.
struct Connection {
  Connection(Socket s, Router r) : client(std::move(s)), router(std::move(r)) {}
  // What it held is now free, whether or not it ever finished a request.
  ~Connection() { connection_ended(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ClientStream client;
  Router router;
  std::array<char, 256> first_bytes;
};

void await_request(std::unique_ptr<Connection> connection);

// An internal fault ends the process. Running out of memory is not one: clients
// decide how much a connection holds, so only that connection ends.
void end_requests(std::exception_ptr fault) {
  if (!fault) return;
  try {
    std::rethrow_exception(fault);
  } catch (const std::bad_alloc&) {
    LOG_DEBUG("Unix socket connection error: out of memory");
  }
}

// Answers requests while their bytes are buffered, then goes back to waiting.
asio::awaitable<void> serve_requests(std::unique_ptr<Connection> connection, std::size_t got) {
  Connection& c = *connection;
  std::string_view arrived(c.first_bytes.data(), got);
  // A read that did not fill its room took everything the socket had.
  c.client.drained = got < c.first_bytes.size();
  do {
    if (!co_await serve_request(c.client, arrived, c.router)) co_return;
    arrived = {};
    c.client.drained = false;
  } while (c.client.read_ahead.size() != 0);
  // The next read waits a turn of the event loop: the client is only now receiving
  // the answer, and a read made at once would mostly find nothing yet.
  auto executor = c.client.socket.get_executor();
  asio::post(executor, [connection = std::move(connection)]() mutable {
    await_request(std::move(connection));
  });
}

void await_request(std::unique_ptr<Connection> connection) {
  Connection& c = *connection;
  c.client.read_ahead.shrink_to_fit();
  c.client.socket.async_read_some(
      asio::buffer(c.first_bytes),
      [connection = std::move(connection)](error_code read_error, std::size_t got) mutable {
        if (read_error) {
          if (read_error != asio::error::eof)
            LOG_DEBUG("Unix socket connection error: " + read_error.message());
          return;
        }
        auto executor = connection->client.socket.get_executor();
        asio::co_spawn(executor, serve_requests(std::move(connection), got), end_requests);
      });
}

}  // namespace

void serve_connection(Socket socket, Router router) {
  await_request(std::make_unique<Connection>(std::move(socket), std::move(router)));
}

}  // namespace viewer
