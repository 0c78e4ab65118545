// The server's connection code over a socket pair, with the viewer's routes: any client
// bytes, written in the pieces the input splits them into, then the client's sending
// side shut down. The run must end, and what the server wrote must read as a sequence
// of whole HTTP/1 answers, each final one answering a request head the client sent.
//
// The input: one byte whose low six bits count the split bytes that follow it (as
// `arrivals` reads them) and whose bit 0x40 has the client linger before shutting
// down, so that answers that wait on the books server are still taken; the client's
// bytes after those.

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/routes.hpp"
#include "src/server/connection.hpp"
#include "src/server/router.hpp"
#include "tests/fuzz/checks.hpp"
#include "tests/fuzz/wire_input.hpp"

namespace fuzz {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Socket = asio::local::stream_protocol::socket;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Turns of the event loop the client waits for the server to take a piece, and lingers.
constexpr int turns_per_piece = 16;
constexpr int linger_turns = 64;
// Far longer than any run takes: a run still going by then hangs.
constexpr auto run_limit = std::chrono::seconds(2);

// Nothing listens at the books server's path, so every call to it fails at once.
const viewer::Router& router() {
  static const viewer::Router instance(
      std::make_shared<const viewer::AppState>(viewer::AppState{"/nonexistent/arko-fuzz/books"}),
      viewer::route_table());
  return instance;
}

// Bytes the socket has sent that its peer has not read yet.
int unread_by_peer(Socket& socket) {
  int bytes = 0;
  return ::ioctl(socket.native_handle(), SIOCOUTQ, &bytes) == 0 ? bytes : 0;
}

asio::awaitable<void> next_turn() {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

// Writes the pieces, each once the server has read the one before (or some turns
// later), until the server closes; then shuts down the sending side.
asio::awaitable<void> send(Socket& client, std::string_view bytes,
                           const std::vector<std::size_t>& splits, bool linger) {
  Feed feed(bytes, splits);
  std::string piece;
  while (!feed.exhausted()) {
    piece.clear();
    feed.next_piece(piece);
    auto [error, written] = co_await asio::async_write(client, asio::buffer(piece), use_tuple);
    if (error) break;
    for (int turn = 0; turn < turns_per_piece && unread_by_peer(client) > 0; ++turn)
      co_await next_turn();
  }
  for (int turn = 0; linger && turn < linger_turns; ++turn) co_await next_turn();
  boost::system::error_code ignored;
  client.shutdown(Socket::shutdown_send, ignored);
}

asio::awaitable<void> receive(Socket& client, std::string& answers) {
  char chunk[16 * 1024];
  for (;;) {
    auto [error, got] = co_await client.async_read_some(asio::buffer(chunk), use_tuple);
    answers.append(chunk, got);
    if (error) {
      // A reset comes once the bytes before it are read: the server closed on a
      // request it had not read to the end.
      FUZZ_REQUIRE(error == asio::error::eof || error == asio::error::connection_reset);
      co_return;
    }
  }
}

void rethrow(std::exception_ptr fault) {
  if (fault) std::rethrow_exception(fault);
}

// What the server wrote back to `client_bytes`, once both sides are done.
std::string exchange(std::string_view client_bytes, const std::vector<std::size_t>& splits,
                     bool linger) {
  static asio::io_context context(1);
  context.restart();
  Socket client(context), server(context);
  asio::local::connect_pair(client, server);
  viewer::serve_connection(std::move(server), router());
  std::string answers;
  asio::co_spawn(context, send(client, client_bytes, splits, linger), rethrow);
  asio::co_spawn(context, receive(client, answers), rethrow);
  context.run_for(run_limit);
  if (!context.stopped()) {
    std::fprintf(stderr, "client bytes:\n%.*s\n-- answers so far:\n%s\n",
                 static_cast<int>(client_bytes.size()), client_bytes.data(), answers.c_str());
    broken("the connection ends once the client has sent everything");
  }
  return answers;
}

struct Answer {
  std::size_t length = 0;
  bool final = false;  // not an interim (1xx) answer
  bool last = false;   // the connection ends after it
};

// The whole answer at the front of `bytes`, read as the answer to a HEAD request
// (no body, whatever the head says) or not; nullopt unless it is well-formed and whole.
std::optional<Answer> read_answer(std::string_view bytes, bool to_head) {
  http::response_parser<http::string_body> parser;
  parser.header_limit(64 * 1024);
  parser.body_limit(boost::none);
  parser.eager(true);
  parser.skip(to_head);
  std::string_view rest = bytes;
  while (!parser.is_done() && !rest.empty()) {
    boost::system::error_code error;
    std::size_t used = parser.put(asio::buffer(rest.data(), rest.size()), error);
    if (error && error != http::error::need_more) return std::nullopt;
    rest.remove_prefix(used);
    if (used == 0) break;
  }
  bool to_the_end = false;
  if (!parser.is_done() && parser.is_header_done() && parser.need_eof() && rest.empty()) {
    // A body that the end of the connection ends.
    boost::system::error_code error;
    parser.put_eof(error);
    if (error) return std::nullopt;
    to_the_end = true;
  }
  if (!parser.is_done()) return std::nullopt;
  unsigned status = parser.get().result_int();
  return Answer{bytes.size() - rest.size(), status >= 200, to_the_end || !parser.keep_alive()};
}

// The fewest final answers `bytes` reads as, answer after answer to the end (each to
// a HEAD request or not: which requests were is not known here); nullopt when no
// reading takes them all.
std::optional<std::size_t> final_answers(std::string_view bytes) {
  std::map<std::size_t, std::size_t> reached{{0, 0}};  // offset → fewest final answers before
  while (!reached.empty()) {
    auto [at, finals] = *reached.begin();
    reached.erase(reached.begin());
    if (at == bytes.size()) return finals;
    for (bool to_head : {false, true}) {
      auto answer = read_answer(bytes.substr(at), to_head);
      if (!answer) continue;
      std::size_t next = at + answer->length;
      // Nothing follows an answer after which the server closes.
      if (answer->last && next != bytes.size()) continue;
      std::size_t count = finals + (answer->final ? 1 : 0);
      auto [place, added] = reached.try_emplace(next, count);
      if (!added) place->second = std::min(place->second, count);
    }
  }
  return std::nullopt;
}

// At least the number of request heads in `bytes`: each ends in an empty line.
std::size_t most_requests(std::string_view bytes) {
  std::size_t count = 1;  // and a refused one that never ended
  for (std::string_view end : {"\r\n\r\n", "\n\n"})
    for (auto at = bytes.find(end); at != std::string_view::npos; at = bytes.find(end, at + 1))
      ++count;
  return count;
}

}  // namespace

void check_connection(std::string_view input) {
  std::size_t control = input.empty() ? 0 : static_cast<unsigned char>(input.front());
  input.remove_prefix(input.empty() ? 0 : 1);
  std::size_t split_bytes = std::min<std::size_t>(control & 0x3f, input.size());
  Bytes splits_in(input.substr(0, split_bytes));
  std::string_view client_bytes = input.substr(split_bytes);
  Arrivals split = arrivals(splits_in, client_bytes);

  std::string answers = exchange(client_bytes, split.random, (control & 0x40) != 0);
  auto finals = final_answers(answers);
  if (!finals) {
    std::fprintf(stderr, "client bytes:\n%.*s\n-- answers:\n%s\n",
                 static_cast<int>(client_bytes.size()), client_bytes.data(), answers.c_str());
    broken("the server writes whole HTTP/1 answers and nothing else");
  }
  FUZZ_REQUIRE(*finals <= most_requests(client_bytes));
}

}  // namespace fuzz
