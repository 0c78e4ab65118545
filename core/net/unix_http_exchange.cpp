#include "core/net/unix_http_exchange.hpp"

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/json/read_padding.hpp"
#include "core/net/body_growth.hpp"
#include "core/net/head_limit.hpp"
#include "core/net/response_reader.hpp"
#include "core/net/unix_socket_path.hpp"
#include "core/text/ascii.hpp"
#include "core/text/decimal.hpp"
#include "core/text/os_error.hpp"

namespace arko::net {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using Socket = asio::local::stream_protocol::socket;

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

constexpr std::size_t read_chunk_bytes = 64 * 1024;
// The most a head read asks for at once: what http::async_read_header asks for, so that
// the head is read in the same pieces.
constexpr std::size_t head_read_limit_bytes = 64 * 1024;
// Room for a usual head and a small body in one read; a body of declared length is
// read into the answer itself, so only other bodies need the large pieces.
constexpr std::size_t head_read_bytes = 8 * 1024;
// Room for the request line's fixed words and a few short headers before the head
// grows.
constexpr std::size_t head_build_bytes = 64;
constexpr unsigned switching_protocols = 101;
// Below it, an interim answer; from it on, the answer.
constexpr unsigned first_final_status = 200;

std::string os_description(const error_code& ec) {
  return text::os_error_text(ec.value());
}

std::string describe(const error_code& ec) {
  if (ec.category() == asio::error::get_system_category()) return os_description(ec);
  return ec.message();
}

bool peer_went_away(const error_code& ec) {
  return ec == http::error::end_of_stream || ec == http::error::partial_message ||
         ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe;
}

std::string describe_send(const error_code& ec) {
  if (peer_went_away(ec)) return "connection closed before message completed";
  return describe(ec);
}

error_code out_of_memory() {
  return make_error_code(boost::system::errc::not_enough_memory);
}

bool is_target(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b > ' ' && b < 0x7F && c != '#';  // 0x7F: DEL
  });
}

bool is_field_value(std::string_view text) {
  return std::ranges::none_of(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

std::expected<std::string, std::string> build_head(const OutgoingRequest& request) {
  if (!text::is_token(request.method)) return std::unexpected(std::string("invalid HTTP method"));
  if (!is_target(request.target)) return std::unexpected(std::string("invalid uri character"));
  std::string head;
  head.reserve(head_build_bytes + request.method.size() + request.target.size());
  head.append(request.method).append(" ").append(request.target).append(" HTTP/1.1\r\n");
  for (const auto& [name, value] : request.headers) {
    if (!text::is_token(name)) return std::unexpected(std::string("invalid HTTP header name"));
    if (!is_field_value(value)) return std::unexpected(std::string("failed to parse header value"));
    head.append(name).append(": ").append(value).append("\r\n");
  }
  if (!request.body.empty()) {
    head.append("Content-Length: ");
    text::append_decimal(head, request.body.size());
    head.append("\r\n");
  }
  head.append("\r\n");
  return head;
}

// A Unix socket connects at once unless the listener's backlog is full: connected
// here, without a trip through the event loop; would_block asks for the wait.
error_code connect_now(Socket& socket, const asio::local::stream_protocol::endpoint& endpoint) {
  error_code error;
  socket.open(endpoint.protocol(), error);
  if (!error) socket.non_blocking(true, error);
  if (error) return error;
  if (::connect(socket.native_handle(), endpoint.data(), static_cast<socklen_t>(endpoint.size())) ==
      0)
    return {};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return asio::error::would_block;
  return error_code(errno, asio::error::get_system_category());
}

// Reads until the parser has a whole head, as http::async_read_header does (the same
// read sizes and the same errors), without its layers of composed operations.
// `head_bytes` counts the bytes the parser took.
asio::awaitable<error_code> read_head(Socket& socket, boost::beast::flat_buffer& buffer,
                                      ResponseReader& reader, std::size_t& head_bytes) {
  for (;;) {
    if (buffer.size() != 0) {
      error_code parse_error;
      std::size_t used = reader.put(buffer.data(), parse_error);
      buffer.consume(used);
      head_bytes += used;
      if (parse_error != http::error::need_more) {
        if (parse_error || reader.is_header_done()) co_return parse_error;
        continue;
      }
    }
    std::size_t size = boost::beast::read_size(buffer, head_read_limit_bytes);
    if (size == 0) co_return http::error::buffer_overflow;
    auto [error, got] = co_await socket.async_read_some(buffer.prepare(size), as_result);
    buffer.commit(got);
    if (error == asio::error::eof) {
      if (!reader.got_some()) co_return http::error::end_of_stream;
      error_code eof_error;
      reader.put_eof(eof_error);
      co_return eof_error;
    }
    if (error) co_return error;
  }
}

std::unexpected<Failure> fail(Step step, std::string description) {
  return std::unexpected(Failure{step, std::move(description)});
}

bool cancelled(const asio::cancellation_state& state) {
  return state.cancelled() != asio::cancellation_type::none;
}

// Runs `steps` with Asio's throw-on-cancelled turned off, so that each of their awaits
// yields a value also once cancelled, then gives the caller its own setting back,
// however the steps end: the setting belongs to the whole coroutine thread, not to one
// coroutine. A co_await cannot stand in a handler, hence the fault kept to rethrow.
template <class T>
asio::awaitable<T> values_on_cancel(asio::awaitable<T> steps) {
  const bool throwing = co_await asio::this_coro::throw_if_cancelled();
  co_await asio::this_coro::throw_if_cancelled(false);
  std::exception_ptr fault;
  try {
    T result = co_await std::move(steps);
    co_await asio::this_coro::throw_if_cancelled(throwing);
    co_return result;
  } catch (...) {
    fault = std::current_exception();
  }
  co_await asio::this_coro::throw_if_cancelled(throwing);
  std::rethrow_exception(fault);
}

// Room for `size` bytes in `out`, read into rather than zero-filled first. g++ 12's
// resize_and_overwrite may pass a larger size than asked for, so the size asked for
// is the one kept.
bool make_room(std::string& out, std::size_t size) {
  try {
    // Room behind the body, so that a JSON answer is read where it lies.
    out.reserve(size + json::read_padding);
    out.resize_and_overwrite(size, [size](char*, std::size_t) { return size; });
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return false;
}

}  // namespace

struct AnswerStream::State {
  explicit State(Socket s) : socket(std::move(s)) {}
  Socket socket;
  boost::beast::flat_buffer buffer;
  IncomingResponse response;
  std::optional<ResponseReader> reader;
  // A body of declared length is read around the parser, straight into the caller's
  // string; `left` counts what is still to come.
  std::optional<std::uint64_t> length;
  std::uint64_t left = 0;
  bool ended = false;
  error_code failure;  // once a read failed, every later one fails the same way
};

namespace {

using State = AnswerStream::State;

// A body of declared length: the bytes already buffered behind the head, then the
// rest from the socket into the free tail of `out`, with no copy through the parser.
// Read whole, `out` grows as bytes arrive, not to the declared length.
asio::awaitable<error_code> read_length_body(State& s, std::string& out, std::size_t limit,
                                             bool whole) {
  const std::size_t start = out.size();
  std::size_t have = start;
  const std::size_t goal = have + static_cast<std::size_t>(std::min<std::uint64_t>(
                                      s.left, limit > have ? limit - have : 0));
  error_code result;
  while (have < goal) {
    if (have == out.size() && !make_room(out, whole ? next_body_size(goal, have) : goal)) {
      result = out_of_memory();
      break;
    }
    if (s.buffer.size() != 0) {
      std::size_t taken = std::min(s.buffer.size(), out.size() - have);
      std::memcpy(out.data() + have, s.buffer.data().data(), taken);
      s.buffer.consume(taken);
      have += taken;
      s.left -= taken;
      continue;
    }
    if (!whole && have > start) break;
    auto [error, got] = co_await s.socket.async_read_some(
        asio::buffer(out.data() + have, out.size() - have), as_result);
    have += got;
    s.left -= got;
    // Described as the parser describes a body that breaks off.
    result = error == asio::error::eof ? error_code(http::error::partial_message) : error;
    if (result) break;
  }
  out.resize(have);
  co_return result;
}

// A chunked body, or one that ends with the connection, through the parser, which
// appends to `out` and stops where `out` is full.
asio::awaitable<error_code> read_parsed_body(State& s, std::string& out, std::size_t limit,
                                             bool whole) {
  ResponseReader& reader = *s.reader;
  reader.body_into(out, limit);
  const std::size_t start = out.size();
  while (!reader.is_done()) {
    if (s.buffer.size() != 0) {
      error_code parse_error;
      std::size_t used = reader.put(s.buffer.data(), parse_error);
      s.buffer.consume(used);
      if (parse_error == http::error::need_buffer) break;
      if (parse_error && parse_error != http::error::need_more) co_return parse_error;
      if (!parse_error && used != 0) continue;
    }
    if (out.size() >= limit || (!whole && out.size() > start)) break;
    auto [error, got] =
        co_await s.socket.async_read_some(s.buffer.prepare(read_chunk_bytes), as_result);
    s.buffer.commit(got);
    if (error == asio::error::eof) {
      error_code eof_error;
      reader.put_eof(eof_error);
      co_return eof_error;
    }
    if (error) co_return error;
  }
  co_return error_code{};
}

// A body of declared length that came whole behind its head, as most small answers do:
// taken at once, without a read and without a coroutine frame of its own. False when
// the body is not all buffered or does not fit.
bool take_buffered_body(State& s, std::string& out, std::size_t limit, error_code& error) {
  if (!s.length || s.ended || s.failure || s.buffer.size() < s.left) return false;
  std::size_t have = out.size();
  if (limit < have || limit - have < s.left) return false;
  auto left = static_cast<std::size_t>(s.left);
  if (!make_room(out, have + left)) {
    error = out_of_memory();
    return true;
  }
  std::memcpy(out.data() + have, s.buffer.data().data(), left);
  s.buffer.consume(left);
  s.left = 0;
  return true;
}

// The read the body's framing asks for. Not a coroutine itself: no frame of its own.
asio::awaitable<error_code> read_from_socket(State& s, std::string& out, std::size_t limit,
                                             bool whole) {
  if (s.length) return read_length_body(s, out, limit, whole);
  return read_parsed_body(s, out, limit, whole);
}

// The connection begun: made at once unless the listener's backlog is full (then
// `would_block`, and the connection is to be awaited). Not a coroutine, nor is the
// head's building below: neither waits, so neither needs a frame.
error_code start_connection(Socket& socket, std::string_view socket_path,
                            asio::local::stream_protocol::endpoint& endpoint,
                            const asio::cancellation_state& state) {
  if (!fits_unix_socket_address(socket_path))
    return error_code(ENAMETOOLONG, asio::error::get_system_category());
  if (cancelled(state)) return asio::error::operation_aborted;
  endpoint = asio::local::stream_protocol::endpoint(socket_path);
  error_code error = connect_now(socket, endpoint);
  if (error == asio::error::in_progress) return asio::error::would_block;
  return error;
}

// The request's head built from the caller's parts, or the failure to send it.
std::expected<std::string, Failure> request_head(const OutgoingRequest& request,
                                                 const asio::cancellation_state& state) {
  auto head = build_head(request);
  if (!head) return fail(Step::build, std::move(head.error()));
  if (cancelled(state)) return fail(Step::send, describe(asio::error::operation_aborted));
  return std::move(*head);
}

// The answer's head. Interim answers (100 Continue, 102, 103) come before it: read
// past them, each head with a parser of its own, from the same buffer. They spend the
// head limit too, so that a peer cannot keep a call reading heads without end.
asio::awaitable<std::expected<void, Failure>> read_answer_head(
    State& s, bool head_request, const asio::cancellation_state& state) {
  // Beast reads at most the free capacity (at least 512 bytes) per call.
  s.buffer.reserve(head_read_bytes);
  auto head_room = static_cast<std::uint32_t>(max_head_bytes);
  for (;;) {
    s.response = IncomingResponse{};
    s.reader.emplace(s.response, head_room);
    s.reader->skip(head_request);
    if (cancelled(state)) co_return fail(Step::send, describe(asio::error::operation_aborted));
    std::size_t head_bytes = 0;
    error_code error = co_await read_head(s.socket, s.buffer, *s.reader, head_bytes);
    if (error) co_return fail(Step::send, describe_send(error));
    if (s.response.status == switching_protocols)
      co_return fail(Step::send, "unexpected 101 Switching Protocols");
    if (s.response.status >= first_final_status) co_return std::expected<void, Failure>{};
    head_room -= static_cast<std::uint32_t>(std::min<std::size_t>(head_bytes, head_room));
  }
}

// How the body is to be read, as the head declares it.
void prepare_body(State& s) {
  ResponseReader& reader = *s.reader;
  s.ended = reader.is_done();
  if (auto length = reader.content_length(); length && !reader.chunked()) {
    s.length = *length;
    s.left = s.ended ? 0 : *length;
  } else {
    // The parser drains the buffer each time: large pieces, so a big body needs few reads.
    reader.eager(true);
    s.buffer.reserve(read_chunk_bytes);
  }
}

// The exchange up to the answer's head. Every operation in it completes with a value,
// also when cancelled; the socket is closed by leaving this frame, so an abandoned
// call releases it at once.
asio::awaitable<std::expected<AnswerStream, Failure>> open_steps(std::string_view socket_path,
                                                                 OutgoingRequest request) {
  auto state = co_await asio::this_coro::cancellation_state;
  auto s = std::make_unique<State>(Socket(co_await asio::this_coro::executor));
  asio::local::stream_protocol::endpoint endpoint;
  error_code error = start_connection(s->socket, socket_path, endpoint, state);
  if (error == asio::error::would_block) {
    auto [connect_error] = co_await s->socket.async_connect(endpoint, as_result);
    error = connect_error;
  }
  if (error) co_return fail(Step::connect, os_description(error));
  auto request_text = request_head(request, state);
  if (!request_text) co_return std::unexpected(std::move(request_text.error()));
  std::array<asio::const_buffer, 2> buffers{asio::buffer(*request_text),
                                            asio::buffer(request.body)};
  auto [send_error, written] = co_await asio::async_write(s->socket, buffers, as_result);
  if (send_error) co_return fail(Step::send, describe_send(send_error));
  if (auto head = co_await read_answer_head(*s, request.method == "HEAD", state); !head)
    co_return std::unexpected(std::move(head.error()));
  prepare_body(*s);
  co_return AnswerStream(std::move(s));
}

}  // namespace

AnswerStream::AnswerStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
AnswerStream::AnswerStream(AnswerStream&&) noexcept = default;
AnswerStream& AnswerStream::operator=(AnswerStream&&) noexcept = default;
AnswerStream::~AnswerStream() = default;

IncomingResponse& AnswerStream::head() {
  return state_->response;
}

std::optional<std::uint64_t> AnswerStream::declared_length() const {
  return state_->length;
}

bool AnswerStream::body_ended() const {
  return state_->ended;
}

asio::awaitable<std::expected<bool, std::string>> AnswerStream::read_body(std::string& out,
                                                                          std::size_t limit,
                                                                          Fill fill) {
  bool whole = fill == Fill::to_limit;
  State& s = *state_;
  error_code error = s.failure;
  if (!s.failure && !s.ended && !take_buffered_body(s, out, limit, error)) {
    auto state = co_await asio::this_coro::cancellation_state;
    // (g++ 12 miscompiles a co_await inside a conditional expression.)
    error = asio::error::operation_aborted;
    // Awaited only while not cancelled, so that the await cannot throw.
    if (!cancelled(state))
      error = co_await values_on_cancel(read_from_socket(s, out, limit, whole));
    if (cancelled(state)) error = asio::error::operation_aborted;
  }
  s.failure = error;
  s.ended = !error && (s.length ? s.left == 0 : s.reader->is_done());
  if (error) co_return std::unexpected(describe(error));
  co_return s.ended;
}

asio::awaitable<std::expected<AnswerStream, Failure>> open_exchange(std::string_view socket_path,
                                                                    OutgoingRequest request) {
  return values_on_cancel(open_steps(socket_path, std::move(request)));
}

asio::awaitable<std::expected<IncomingResponse, Failure>> exchange(std::string_view socket_path,
                                                                   OutgoingRequest request) {
  auto stream = co_await open_exchange(socket_path, std::move(request));
  if (!stream) co_return std::unexpected(std::move(stream.error()));
  if (!stream->body_ended()) {
    auto state = co_await asio::this_coro::cancellation_state;
    if (cancelled(state)) co_return fail(Step::read, describe(asio::error::operation_aborted));
    IncomingResponse& response = stream->head();
    auto read = co_await stream->read_body(response.body, response.body.max_size(),
                                           AnswerStream::Fill::to_limit);
    if (cancelled(state)) co_return fail(Step::read, describe(asio::error::operation_aborted));
    if (!read) {
      std::string().swap(response.body);  // release what the bytes that came took up
      response.body_error = std::move(read.error());
    }
  }
  co_return std::move(stream->head());
}

}  // namespace arko::net
