/*
 * Carries one JSON-RPC call over a Unix socket and sorts whatever goes wrong into TransportError
 * kinds. A call takes the next id, has its request written, races the HTTP exchange against a
 * timer, and passes the body of a 2xx answer on to be read as JSON-RPC. Connecting only probes the
 * path: the transport keeps the path and the limit, not a connection. The id counter is the only
 * state that calls change, and it is atomic.
 */
#include "core/openrpc/transport.hpp"

#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstring>

#include "core/io/standard_error.hpp"
#include "core/net/unix_http_exchange.hpp"
#include "core/net/unix_socket_path.hpp"
#include "core/openrpc/json_rpc.hpp"
#include "core/text/os_error.hpp"
#include "core/text/utf8.hpp"

namespace arko::openrpc {

namespace asio = boost::asio;
using local = asio::local::stream_protocol;

namespace {

// System errors carry an errno value and get the operating system's wording; errors of other
// categories, such as Asio's own, have numbers that are no errno, so their own message is used.
std::string describe(const boost::system::error_code& error) {
  if (error.category() == boost::system::system_category())
    return text::os_error_text(error.value());
  return error.message();
}

std::string connect_failure(std::string_view path, std::string_view description) {
  return "Failed to connect to " + std::string(path) + ": " + std::string(description);
}

// A failure of the connection after the handshake is also told on standard error,
// directly and not through the logging facility.
void report_connection_error(std::string_view description) {
  io::write_standard_error("OpenRPC transport: connection error: " + std::string(description) +
                           "\n");
}

// The body of a 2xx answer, or the step that failed.
std::expected<std::string, TransportError> body_of(
    std::expected<net::IncomingResponse, net::Failure> exchanged, std::string_view socket_path,
    std::string_view target) {
  // Connect and build failures go only to the caller; send and read failures are told on standard
  // error as well.
  if (!exchanged) {
    const auto& failure = exchanged.error();
    switch (failure.step) {
      case net::Step::connect:
        return std::unexpected(
            TransportError::connection(connect_failure(socket_path, failure.description)));
      case net::Step::build:
        return std::unexpected(
            TransportError::transport("Failed to build request: " + failure.description));
      case net::Step::send:
        report_connection_error(failure.description);
        return std::unexpected(TransportError::transport("Request failed: " + failure.description));
      case net::Step::read:
        report_connection_error(failure.description);
        return std::unexpected(
            TransportError::transport("Failed to read response body: " + failure.description));
    }
  }
  auto& response = *exchanged;
  // An exchange whose body broke off still counts as successful, with an empty body. This test
  // must therefore come before the status: without it a broken 200 would pass as an empty answer,
  // and a broken 500 would be reported without its cause.
  if (!response.body_error.empty()) {
    report_connection_error(response.body_error);
    return std::unexpected(
        TransportError::transport("Failed to read response body: " + response.body_error));
  }
  // Redirects are not followed, so a 302 is a failure like a 404, which reads "HTTP 404 Not Found
  // from /rpc: " and then the body. The body has not been checked for UTF-8 at this point, hence
  // the lossy conversion.
  if (response.status < 200 || response.status > 299)
    return std::unexpected(TransportError::transport("HTTP " + status_line_text(response.status) +
                                                     " from " + std::string(target) + ": " +
                                                     text::utf8_lossy(response.body)));
  // `response` is a reference into the parameter, so without the move the whole body would be
  // copied.
  return std::move(response.body);
}

// Ends when the limit has passed or when the wait is cancelled. as_tuple delivers the cancellation
// as a value, so a timer that loses the race does not throw; the error is dropped because the race
// itself tells who finished first.
asio::awaitable<void> wait_for(std::chrono::milliseconds limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace

// Whole seconds are written in s, everything else in ms: 30000 gives "30 s", 1500 gives "1500 ms".
std::string no_answer_detail(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  if (ms % 1000 == 0) return "No answer within " + std::to_string(ms / 1000) + " s";
  return "No answer within " + std::to_string(ms) + " ms";
}

asio::awaitable<std::expected<OpenRpcTransport, TransportError>> OpenRpcTransport::connect_unix(
    std::string socket_path, std::chrono::milliseconds time_limit) {
  // Asio's endpoint constructor throws on a path that is too long. Testing first keeps this an
  // ordinary Connection error, worded like the ones the system reports.
  if (!net::fits_unix_socket_address(socket_path))
    co_return std::unexpected(TransportError::connection(
        connect_failure(socket_path, text::os_error_text(ENAMETOOLONG))));
  // A successful connect shows that something listens, not that it speaks JSON-RPC, and a later
  // call can still fail to connect.
  local::socket probe(co_await asio::this_coro::executor);
  auto [error] = co_await probe.async_connect(local::endpoint(socket_path),
                                              asio::as_tuple(asio::use_awaitable));
  if (error)
    co_return std::unexpected(
        TransportError::connection(connect_failure(socket_path, describe(error))));
  // The connect has already answered the question, so an error on closing changes nothing.
  boost::system::error_code ignored;
  probe.close(ignored);
  co_return OpenRpcTransport(std::move(socket_path), time_limit);
}

asio::awaitable<std::expected<RpcResult, TransportError>> OpenRpcTransport::call_for_result(
    std::string method, nlohmann::ordered_json params) {
  // The id is spent even when the call fails later.
  const std::uint64_t id = next_id.fetch_add(1);
  auto body = write_request(method, params, id);
  if (!body) co_return std::unexpected(std::move(body.error()));
  auto answer = co_await send_unix_request(socket_path, rpc_path, std::move(*body), time_limit_);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  // The capacity tells the reader how large the string's buffer is beyond the text itself, so it
  // has to come from the same string that is passed as the body.
  co_return read_result(*answer, answer->capacity());
}

asio::awaitable<std::expected<std::string, TransportError>> send_unix_request(
    std::string socket_path, std::string target, std::string body,
    std::chrono::milliseconds time_limit) {
  using namespace asio::experimental::awaitable_operators;
  // The request holds only a view of the target. `target` and `socket_path` are by-value
  // parameters, so they live in this coroutine's frame until the exchange has ended.
  net::OutgoingRequest request{
      .method = "POST",
      .target = target,
      .headers = {{"Content-Type", "application/json"}, {"Host", "localhost"}},
      .body = std::move(body),
  };
  // The exchange that loses the race is cancelled and has closed its connection when
  // the race ends. Running out of time is no connection error, so nothing of the
  // abandoned exchange is told on standard error.
  auto outcome = co_await (net::exchange(socket_path, std::move(request)) || wait_for(time_limit));
  // The index follows the operands of ||: 0 is the exchange, 1 the timer. Exchange failures arrive
  // as values, so a refused connection also wins with index 0 and is reported at once instead of
  // waiting out the limit.
  if (outcome.index() == 1)
    co_return std::unexpected(TransportError::transport(no_answer_detail(time_limit)));
  co_return body_of(std::get<0>(std::move(outcome)), socket_path, target);
}

std::string status_line_text(unsigned status) {
  // Searched from the start for each status, so the order of the entries does not matter to the
  // result. 404 gives "404 Not Found"; 299 has no entry and gives "299".
  static constexpr struct {
    unsigned code;
    std::string_view reason;
  } reasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  std::string text = std::to_string(status);
  for (const auto& entry : reasons)
    if (entry.code == status) return text + " " + std::string(entry.reason);
  return text;
}

}  // namespace arko::openrpc
