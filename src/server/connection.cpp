#include "src/server/connection.hpp"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <charconv>
#include <ctime>
#include <exception>
#include <memory>
#include <new>
#include <tuple>

#include "core/text/ascii.hpp"
#include "src/base/logging.hpp"
#include "src/server/answer_writer.hpp"
#include "src/server/hangup_watch.hpp"
#include "src/server/request_reader.hpp"
#include "src/server/worker_memory.hpp"

namespace viewer {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::beast::error_code;
using Socket = asio::local::stream_protocol::socket;

namespace {

using asio::use_awaitable;
constexpr auto use_tuple = asio::as_tuple(use_awaitable);

using arko::text::iequals;

// "date" header value, formatted once per second per thread.
std::string_view http_date() {
  thread_local std::time_t cached_second = 0;
  thread_local char text[40];
  thread_local std::size_t length = 0;
  std::time_t now = std::time(nullptr);
  if (now != cached_second) {
    std::tm parts;
    gmtime_r(&now, &parts);
    length = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    cached_second = now;
  }
  return {text, length};
}

void append_number(std::string& out, std::size_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

bool has_body(unsigned status) {
  return status >= 200 && status != 204 && status != 304;
}

struct ResponseHead {
  std::string text;
  bool close = false;
};

// How the body of `response` is framed to a client of that HTTP version.
Framing framing_of(const Response& response, int version) {
  if (!response.rest || response.rest->length()) return Framing::length;
  return version == 10 ? Framing::until_close : Framing::chunked;
}

std::uint64_t body_length(const Response& response) {
  if (response.rest)
    if (auto length = response.rest->length()) return *length;
  return response.body.size();
}

ResponseHead build_head(const Response& response, bool head_request, bool keep_alive, int version,
                        Framing framing) {
  // Literals as views: appending a char pointer costs a strlen call each time.
  using namespace std::string_view_literals;
  ResponseHead head;
  std::string& out = head.text;
  out.reserve(160 + response.headers.size() * 48);
  out += version == 10 ? "HTTP/1.0 "sv : "HTTP/1.1 "sv;
  append_number(out, response.status);
  out += ' ';
  auto reason = http::obsolete_reason(static_cast<http::status>(response.status));
  if (reason != "<unknown-status>") out.append(reason.data(), reason.size());
  out += "\r\n"sv;

  bool length_given = false;
  for (const Header& header : response.headers) {
    // The body we send decides the framing; a HEAD answer may carry the
    // length of the body it stands for.
    if (iequals(header.name, "transfer-encoding")) continue;
    if (iequals(header.name, "content-length")) {
      if (!head_request || length_given) continue;
      length_given = true;
    }
    if (iequals(header.name, "connection")) {
      if (iequals(header.value, "close")) head.close = true;
      continue;
    }
    out += header.name;
    out += ": "sv;
    out += header.value;
    out += "\r\n"sv;
  }
  if (has_body(response.status) && !length_given) {
    switch (framing) {
      case Framing::length:
        out += "content-length: "sv;
        append_number(out, body_length(response));
        out += "\r\n"sv;
        break;
      case Framing::chunked:
        out += "transfer-encoding: chunked\r\n"sv;
        break;
      case Framing::until_close:
        head.close = true;
        break;
    }
  }
  if (!keep_alive || head.close) {
    head.close = true;
    out += "connection: close\r\n"sv;
  } else if (version == 10) {
    out += "connection: keep-alive\r\n"sv;
  }
  out += "date: "sv;
  out += http_date();
  out += "\r\n\r\n"sv;
  return head;
}

asio::awaitable<void> refuse(Socket& socket, unsigned status) {
  Response response = empty_response(status);
  ResponseHead head = build_head(response, false, false, 11, Framing::length);
  co_await write_whole(socket, head.text, {});
}

// The watch ends the moment the call ends, answer or exception, before its completion
// is delivered: a hang-up seen later cancels nothing.
asio::awaitable<Response> respond_watched(const Router& router, const Request& request,
                                          const RouteMatch& match, HangupWatch& watch) {
  struct StopOnExit {
    HangupWatch& watch;
    ~StopOnExit() { watch.stop(); }
  } stop_on_exit{watch};
  co_return co_await router.respond(request, match);
}

// One request, from `arrived` (bytes read, not in `buffer`) and the bytes in `buffer` on:
// read, answered, written. False when the connection is to end. Its own frame, so
// that an idle connection holds none of this.
asio::awaitable<bool> serve_request(Socket& socket, boost::beast::flat_buffer& buffer,
                                    std::string_view arrived, bool drained, const Router& router) {
  RequestReader reader;
  // A head that arrived whole is parsed where it is; what is left of the bytes moves
  // into the buffer, and the parser reads the rest from there.
  error_code head_error;
  if (!arrived.empty()) {
    std::size_t used = reader.put(asio::buffer(arrived), head_error);
    arrived.remove_prefix(used);
    if (!arrived.empty())
      buffer.commit(asio::buffer_copy(buffer.prepare(arrived.size()), asio::buffer(arrived)));
  } else {
    buffer.consume(reader.put(buffer.data(), head_error));
  }
  if (head_error == http::error::need_more || (!head_error && !reader.is_header_done())) {
    drained = false;
    auto [read_error, head_bytes] =
        co_await http::async_read_header(socket, buffer, reader, use_tuple);
    head_error = read_error;
  }
  if (head_error) {
    if (head_error == http::error::end_of_stream && !reader.got_some()) co_return false;
    LOG_DEBUG("Unix socket connection error: " + head_error.message());
    if (reader.refusal())
      co_await refuse(socket, reader.refusal());
    else if (head_error == http::error::header_limit || head_error == http::error::buffer_overflow)
      co_await refuse(socket, 431);
    else if (head_error.category() == http::make_error_code(http::error::bad_target).category() &&
             head_error != http::error::partial_message)
      co_await refuse(socket, 400);
    co_return false;
  }

  Request& request = reader.request;
  RouteMatch match = router.find(target_path(request.target));
  reader.set_body_limit(router.body_limit(match));
  bool keep_alive = reader.keep_alive() && !reader.must_close();
  if (!reader.is_done()) {
    drained = false;
    if (reader.expect_continue()) {
      auto [continue_error, n] = co_await asio::async_write(
          socket, asio::buffer("HTTP/1.1 100 Continue\r\n\r\n", 25), use_tuple);
      if (continue_error) co_return false;
    }
    auto [body_error, body_bytes] = co_await http::async_read(socket, buffer, reader, use_tuple);
    if (body_error) {
      // The rest of the stream cannot be trusted: answer, then close.
      keep_alive = false;
      request.body.clear();
      request.body_status = reader.too_large() ? BodyStatus::too_large : BodyStatus::failed;
      request.body_error = body_error.message();
    }
  }

  RequestInProgress in_progress;
  Response response;
  if (router.calls_upstream(request, match)) {
    // The call runs in a coroutine of its own, so that a client that leaves can cancel
    // it (and close its upstream connection) without cancelling this one. The watch
    // starts once the call waits: a call answered at once (a request refused before any
    // upstream call) is answered, even to a client that has already shut down its side.
    asio::cancellation_signal abandon;
    HangupWatch watch(socket, buffer, drained, abandon);
    response = co_await asio::async_initiate<const decltype(use_awaitable)&,
                                             void(std::exception_ptr, Response)>(
        [&](auto handler) {
          asio::co_spawn(socket.get_executor(), respond_watched(router, request, match, watch),
                         asio::bind_cancellation_slot(abandon.slot(), std::move(handler)));
          watch.start();
        },
        use_awaitable);
    if (watch.client_left()) co_return false;  // the call was abandoned
  } else {
    response = co_await router.respond(request, match);
  }

  bool head_request = request.method == "HEAD";
  Framing framing = framing_of(response, reader.version());
  ResponseHead head = build_head(response, head_request, keep_alive, reader.version(), framing);
  bool send_body = !head_request && has_body(response.status);
  bool written = false;
  if (send_body && response.rest)
    written = co_await write_streamed(socket, buffer, head.text, response, framing);
  else
    written = co_await write_whole(
        socket, head.text, send_body ? std::string_view(response.body) : std::string_view());
  if (!written) co_return false;
  if (head.close) {
    error_code ignored;
    socket.shutdown(Socket::shutdown_send, ignored);
    co_return false;
  }
  co_return true;
}

// What a connection holds between requests: its socket, and a read buffer that holds
// no memory until the client sends something. The first bytes of a request land in
// `first_bytes`, where a head that came whole is parsed. (Reading rather than waiting
// for readability saves a system call per request.) No coroutine frame lives while
// the connection is idle.
struct Connection {
  Connection(Socket s, Router r) : socket(std::move(s)), router(std::move(r)) {}
  // What it held is now free, whether or not it ever finished a request.
  ~Connection() { connection_ended(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Socket socket;
  Router router;
  boost::beast::flat_buffer buffer{RequestReader::largest_head};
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
  bool drained = got < c.first_bytes.size();
  do {
    if (!co_await serve_request(c.socket, c.buffer, arrived, drained, c.router)) co_return;
    arrived = {};
    drained = false;
  } while (c.buffer.size() != 0);
  // The next read waits a turn of the event loop: the client is only now receiving
  // the answer, and a read made at once would mostly find nothing yet.
  auto executor = c.socket.get_executor();
  asio::post(executor, [connection = std::move(connection)]() mutable {
    await_request(std::move(connection));
  });
}

void await_request(std::unique_ptr<Connection> connection) {
  Connection& c = *connection;
  c.buffer.shrink_to_fit();
  c.socket.async_read_some(
      asio::buffer(c.first_bytes),
      [connection = std::move(connection)](error_code read_error, std::size_t got) mutable {
        if (read_error) {
          if (read_error != asio::error::eof)
            LOG_DEBUG("Unix socket connection error: " + read_error.message());
          return;
        }
        auto executor = connection->socket.get_executor();
        asio::co_spawn(executor, serve_requests(std::move(connection), got), end_requests);
      });
}

}  // namespace

void serve_connection(Socket socket, Router router) {
  error_code ignored;
  socket.non_blocking(true, ignored);  // for the direct send of an answer
  await_request(std::make_unique<Connection>(std::move(socket), std::move(router)));
}

}  // namespace viewer
