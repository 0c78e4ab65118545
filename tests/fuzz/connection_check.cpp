// The server's connection code over a socket pair, with the viewer's routes: any client
// bytes, written in the pieces the input splits them into, then the client's sending
// side shut down. The run must end, and what the server wrote must read as a sequence
// of whole HTTP/1 answers and nothing else, no more final ones than the client sent
// request heads and, for a client that lingers, one for each whole request unless the
// server closes first.
//
// The input: one byte whose low six bits count the split bytes that follow it (as
// `arrivals` reads them), whose bit 0x40 has the client linger before it shuts down,
// until no answer byte has come for some turns of the event loop (a client that leaves
// at once may leave before an answer that waits) and whose bit 0x80 has a books server answer the
// viewer's calls (else nothing listens, and every call fails at once); the client's bytes after
// those.
//
// That books server answers every call with more body than a pass-through holds at
// once, in chunks: pass-through answers stream to the client, pages get an answer they
// cannot read, and the client is watched for leaving while they wait.

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/routes.hpp"
#include "src/server/connection.hpp"
#include "src/server/request_reader.hpp"
#include "src/server/router.hpp"
#include "tests/fuzz/checks.hpp"
#include "tests/fuzz/wire_input.hpp"

namespace fuzz {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using Socket = asio::local::stream_protocol::socket;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Turns of the event loop the client waits for the server to take a piece, and, when
// it lingers, waits with no answer byte coming before it shuts down.
constexpr int turns_per_piece = 16;
constexpr int linger_turns = 64;
// Far longer than any run takes: a run still going by then hangs.
constexpr auto run_limit = std::chrono::seconds(2);

// Where the books server listens when it answers, one path per fuzzing process.
const std::string& books_path() {
  static const std::string path = "/tmp/arko-fuzz-books-" + std::to_string(::getpid()) + ".sock";
  return path;
}

const viewer::Router& router(bool books_answer) {
  auto state = [](std::string path) {
    return std::make_shared<const viewer::AppState>(viewer::AppState{std::move(path)});
  };
  // Nothing listens at the first path, so every call to it fails at once.
  static const viewer::Router unanswered(state("/nonexistent/arko-fuzz/books"),
                                         viewer::route_table());
  static const viewer::Router answered(state(books_path()), viewer::route_table());
  return books_answer ? answered : unanswered;
}

// The books server's one answer: a chunked body of 320 KiB.
const std::string& books_answer() {
  static const std::string answer = [] {
    std::string text =
        "HTTP/1.1 200 OK\r\ncontent-type: application/json\r\n"
        "transfer-encoding: chunked\r\n\r\n";
    for (int chunk = 0; chunk < 5; ++chunk)
      text += "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    return text + "0\r\n\r\n";
  }();
  return answer;
}

// One call: its request read and dropped while the answer is written, to the end of
// the connection, which the viewer closes once it has the answer or gives up the call.
asio::awaitable<void> answer_call(std::shared_ptr<Socket> peer) {
  asio::co_spawn(
      peer->get_executor(),
      [peer]() -> asio::awaitable<void> {
        char sink[4096];
        for (;;) {
          auto [error, got] = co_await peer->async_read_some(asio::buffer(sink), use_tuple);
          if (error) co_return;
        }
      },
      asio::detached);
  co_await asio::async_write(*peer, asio::buffer(books_answer()), use_tuple);
}

asio::awaitable<void> answer_calls(asio::local::stream_protocol::acceptor& acceptor) {
  for (;;) {
    auto peer = std::make_shared<Socket>(acceptor.get_executor());
    auto [error] = co_await acceptor.async_accept(*peer, use_tuple);
    if (error) co_return;  // the run is over
    asio::co_spawn(acceptor.get_executor(), answer_call(std::move(peer)), asio::detached);
  }
}

asio::local::stream_protocol::acceptor& books_server(asio::io_context& context) {
  // Listens from the first run that needs it to the end of the process.
  struct Listening {
    explicit Listening(asio::io_context& context) {
      ::unlink(books_path().c_str());
      acceptor.emplace(context, asio::local::stream_protocol::endpoint(books_path()));
    }
    ~Listening() { ::unlink(books_path().c_str()); }
    std::optional<asio::local::stream_protocol::acceptor> acceptor;
  };
  static Listening listening(context);
  return *listening.acceptor;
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
                           const std::vector<std::size_t>& splits, bool linger,
                           const std::string& answers) {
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
  for (int idle = 0; linger && idle < linger_turns;) {
    std::size_t received = answers.size();
    co_await next_turn();
    idle = answers.size() == received ? idle + 1 : 0;
  }
  boost::system::error_code ignored;
  client.shutdown(Socket::shutdown_send, ignored);
}

// Reads the answers to the end of the connection; `done` then, as the run is over.
template <typename Done>
asio::awaitable<void> receive(Socket& client, std::string& answers, Done done) {
  char chunk[16 * 1024];
  for (;;) {
    auto [error, got] = co_await client.async_read_some(asio::buffer(chunk), use_tuple);
    answers.append(chunk, got);
    if (error) {
      // A reset comes once the bytes before it are read: the server closed on a
      // request it had not read to the end.
      FUZZ_REQUIRE(error == asio::error::eof || error == asio::error::connection_reset);
      done();
      co_return;
    }
  }
}

void rethrow(std::exception_ptr fault) {
  if (fault) std::rethrow_exception(fault);
}

[[noreturn]] void broken_by(std::string_view client_bytes, const std::string& answers,
                            const char* property) {
  std::fprintf(stderr, "client bytes:\n%.*s\n-- answers:\n%s\n",
               static_cast<int>(client_bytes.size()), client_bytes.data(), answers.c_str());
  broken(property);
}

// What the server wrote back to `client_bytes`, once both sides are done.
std::string exchange(std::string_view client_bytes, const std::vector<std::size_t>& splits,
                     bool linger, bool books_answer) {
  static asio::io_context context(1);
  context.restart();
  Socket client(context), server(context);
  asio::local::connect_pair(client, server);
  viewer::serve_connection(std::move(server), router(books_answer));
  std::string answers;
  asio::co_spawn(context, send(client, client_bytes, splits, linger, answers), rethrow);
  if (books_answer) {
    auto& acceptor = books_server(context);
    asio::co_spawn(context, answer_calls(acceptor), rethrow);
    // Once the viewer has closed the client's connection, its calls are over too.
    asio::co_spawn(context, receive(client, answers, [&] { acceptor.cancel(); }), rethrow);
  } else {
    asio::co_spawn(context, receive(client, answers, [] {}), rethrow);
  }
  context.run_for(run_limit);
  if (!context.stopped())
    broken_by(client_bytes, answers, "the connection ends once the client has sent everything");
  return answers;
}

// Beast's parser without a message to fill: the status kept, bodies read and dropped.
template <bool is_request>
class Framing final : public http::basic_parser<is_request> {
 public:
  explicit Framing(std::size_t head_limit) {
    this->header_limit(static_cast<std::uint32_t>(head_limit));
    this->body_limit(boost::none);
  }
  unsigned status = 0;

 private:
  using string_view = boost::beast::string_view;
  using error_code = boost::beast::error_code;
  void on_request_impl(http::verb, string_view, string_view, int, error_code&) override {}
  void on_response_impl(int code, string_view, int, error_code&) override {
    status = static_cast<unsigned>(code);
  }
  void on_field_impl(http::field, string_view, string_view, error_code&) override {}
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
  std::size_t on_body_impl(string_view body, error_code&) override { return body.size(); }
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code&) override {
    return body.size();
  }
  void on_finish_impl(error_code&) override {}
};

// Feeds `bytes` to the parser until its message is done, it fails or it needs more
// than there is; the bytes it used.
template <bool is_request>
std::size_t put_message(http::basic_parser<is_request>& parser, std::string_view bytes,
                        bool& failed) {
  std::string_view rest = bytes;
  while (!parser.is_done() && !rest.empty()) {
    boost::system::error_code error;
    std::size_t used = parser.put(asio::buffer(rest.data(), rest.size()), error);
    rest.remove_prefix(used);
    failed = error && error != http::error::need_more;
    if (failed || used == 0) break;
  }
  return bytes.size() - rest.size();
}

struct Answer {
  std::size_t length = 0;
  bool final = false;  // not an interim (1xx) answer
  bool last = false;   // the connection ends after it
};

// The whole answer at the front of `bytes`, read as the answer to a HEAD request
// (no body, whatever the head says) or not; nullopt unless it is well-formed and whole.
// `cut` tells whether what is there is a well-formed beginning of one.
std::optional<Answer> read_answer(std::string_view bytes, bool to_head, bool& cut) {
  Framing<false> parser(64 * 1024);
  parser.eager(true);
  parser.skip(to_head);
  bool failed = false;
  std::size_t used = put_message(parser, bytes, failed);
  // (What is left unused is a piece the parser waits to have whole.)
  cut = !failed && !parser.is_done();
  if (failed) return std::nullopt;
  bool to_the_end = false;
  if (!parser.is_done() && parser.is_header_done() && parser.need_eof() && used == bytes.size()) {
    // A body that the end of the connection ends.
    boost::system::error_code error;
    parser.put_eof(error);
    if (error) return std::nullopt;
    to_the_end = true;
    cut = false;
  }
  if (!parser.is_done()) return std::nullopt;
  return Answer{used, parser.status >= 200, to_the_end || !parser.keep_alive()};
}

struct Reading {
  std::size_t finals = 0;  // final answers, counted up to one more than allowed
  bool closed = false;     // the last answer ends the connection
};

// Every way `bytes` reads as answers, answer after answer to the end; none when no
// reading takes them all. Which requests were HEAD requests is not known here, so up to
// `head_requests` answers may be read as answers to one, without their body. With
// `may_end_cut`, the last answer may be the beginning of one: a streamed answer that
// the server ends unfinished when the client leaves.
std::vector<Reading> readings(std::string_view bytes, std::size_t head_requests,
                              std::size_t most_finals, bool may_end_cut) {
  struct Place {
    std::size_t offset = 0;
    std::size_t heads = 0;  // answers read as answers to HEAD requests
    std::size_t finals = 0;
    auto operator<=>(const Place&) const = default;
  };
  std::vector<Reading> out;
  if (bytes.empty()) out.push_back({});
  // Where readings have got to; offsets only grow, so the first is never reached again.
  std::set<Place> reached{Place{}};
  while (!reached.empty()) {
    Place place = *reached.begin();
    reached.erase(reached.begin());
    bool cut = false, head_cut = false;
    auto as_answer = read_answer(bytes.substr(place.offset), false, cut);
    auto as_head_answer = place.heads < head_requests
                              ? read_answer(bytes.substr(place.offset), true, head_cut)
                              : std::nullopt;
    if (may_end_cut && (cut || head_cut))
      out.push_back({std::min(place.finals + 1, most_finals + 1), true});
    if (as_answer && as_head_answer && as_answer->length == as_head_answer->length)
      as_head_answer.reset();  // no body either way
    for (const auto& [answer, heads] :
         {std::pair{as_answer, place.heads}, std::pair{as_head_answer, place.heads + 1}}) {
      if (!answer) continue;
      std::size_t finals = std::min(place.finals + (answer->final ? 1 : 0), most_finals + 1);
      Place next{place.offset + answer->length, heads, finals};
      if (next.offset == bytes.size())
        out.push_back({finals, answer->last});
      else if (!answer->last)  // nothing follows an answer after which the server closes
        reached.insert(next);
    }
  }
  return out;
}

// How often `word` occurs in `bytes`.
std::size_t occurrences(std::string_view bytes, std::string_view word) {
  std::size_t count = 0;
  for (auto at = bytes.find(word); at != std::string_view::npos; at = bytes.find(word, at + 1))
    ++count;
  return count;
}

// At least the number of request heads in `bytes`: each ends in an empty line.
std::size_t most_requests(std::string_view bytes) {
  // And one more: a refused head need not have ended.
  return occurrences(bytes, "\r\n\r\n") + occurrences(bytes, "\n\n") + 1;
}

// The requests `bytes` holds whole, as Beast's parser reads them, up to the first that
// is broken or ends the connection (which counts). The server answers each, unless it
// refuses one first and closes (its own limits, or a framing it will not trust).
std::size_t whole_requests(std::string_view bytes) {
  std::size_t count = 0;
  for (bool more = true; more && !bytes.empty();) {
    Framing<true> parser(viewer::RequestReader::largest_head);
    parser.eager(true);
    bool failed = false;
    bytes.remove_prefix(put_message(parser, bytes, failed));
    if (!parser.is_done()) break;
    ++count;
    more = parser.keep_alive();
  }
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
  bool linger = (control & 0x40) != 0;
  bool books_answer = (control & 0x80) != 0;

  std::string answers = exchange(client_bytes, split.random, linger, books_answer);
  std::size_t most = most_requests(client_bytes);
  // The router takes a method of HEAD as written, in capitals.
  // A client that leaves at once may leave a streamed answer unfinished; there is
  // one only when the books server answers.
  bool may_end_cut = books_answer && !linger;
  auto ways = readings(answers, occurrences(client_bytes, "HEAD"), most, may_end_cut);
  if (ways.empty())
    broken_by(client_bytes, answers, "the server writes whole HTTP/1 answers and nothing else");
  std::erase_if(ways, [&](const Reading& way) { return way.finals > most; });
  if (ways.empty()) broken_by(client_bytes, answers, "no more final answers than request heads");
  if (!linger) return;
  std::size_t whole = whole_requests(client_bytes);
  if (std::ranges::none_of(ways,
                           [&](const Reading& way) { return way.closed || way.finals >= whole; }))
    broken_by(client_bytes, answers,
              "every whole request is answered, unless the server closes first");
}

}  // namespace fuzz
