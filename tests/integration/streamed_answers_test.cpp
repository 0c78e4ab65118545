// Pass-through answers too large to hold whole, through the real binary: they reach
// the client as the books server sends them, keep their framing rules, end without a
// false success when either side breaks off, and hold neither memory nor descriptors
// once their clients have gone. Every wait is bounded; nothing is timed for speed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/fake_books_server.hpp"
#include "tests/support/process_probe.hpp"
#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_process.hpp"

namespace {

using namespace std::chrono_literals;
using support::count_lines_starting;
using support::FakeBooksServer;
using support::RawResponse;
using support::RawUnixClient;
using support::ScriptedAnswer;
using support::ViewerProcess;

constexpr std::size_t mib = 1u << 20;

// Bytes that tell their place, so that a part lost, doubled or moved shows.
std::string pattern(std::size_t size, std::size_t from = 0) {
  std::string out(size, '\0');
  // The letters run from a to w and repeat every 23 bytes. No power of two is a multiple of 23, so
  // a shift by a usual buffer size changes the text. `from` continues an earlier piece: a piece
  // starting at 1 MiB begins with 'g', since 1048576 leaves 6 when divided by 23.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('a' + (from + i) % 23);
  return out;
}

// Each line in `more_headers` must bring its own CRLF, while `framing_line` must not, since its
// line end and the blank line closing the head are added here.
std::string answer_head(std::string_view framing_line, std::string_view more_headers = "") {
  return "HTTP/1.1 200 OK\r\n" + std::string(more_headers) + std::string(framing_line) + "\r\n\r\n";
}

std::string length_line(std::size_t length) {
  return "Content-Length: " + std::to_string(length);
}

// The body in chunks of `size` bytes, with the last chunk when `complete`.
std::string chunked(std::string_view body, std::size_t size, bool complete = true) {
  std::string out;
  char digits[20];
  // `substr` stops at the end of the body, so the last piece may be shorter: 3145745 bytes in
  // pieces of 100000 give 31 full chunks and one of 45745. An empty body gives no piece at all,
  // and only the last chunk if `complete`.
  for (std::size_t at = 0; at < body.size(); at += size) {
    std::string_view piece = body.substr(at, size);
    std::snprintf(digits, sizeof digits, "%zx\r\n", piece.size());
    out.append(digits).append(piece).append("\r\n");
  }
  if (complete) out += "0\r\n\r\n";
  return out;
}

// Bytes that simply stop early leave `complete` false and `valid` true; `valid` turns false only
// where the bytes present break the format. The tests for cut answers depend on that difference.
struct Dechunked {
  std::string body;
  bool complete = false;  // the last chunk came
  bool valid = true;
};

Dechunked dechunk(std::string_view bytes) {
  Dechunked out;
  for (;;) {
    auto line_end = bytes.find("\r\n");
    // The bytes ran out before a whole size line, which is a cut and not an error of format.
    if (line_end == std::string_view::npos) return out;
    std::size_t size = 0;
    // `sscanf` needs a terminated string, which a view does not promise, hence the copy.
    if (std::sscanf(std::string(bytes.substr(0, line_end)).c_str(), "%zx", &size) != 1) {
      out.valid = false;
      return out;
    }
    bytes.remove_prefix(line_end + 2);
    if (size == 0) {
      // After the line with size 0 exactly one CRLF must be left. Trailers, or bytes of a
      // following answer, make the result invalid, so a caller has to cut the input right behind
      // the last chunk.
      out.complete = bytes == "\r\n";
      out.valid = out.complete;
      return out;
    }
    // A chunk counts only with all its data and the CRLF behind it. What came of an unfinished
    // chunk is dropped: "5\r\nhel" gives an empty body that is valid but not complete.
    if (bytes.size() < size + 2) return out;
    out.body.append(bytes.substr(0, size));
    if (bytes.substr(size, 2) != "\r\n") {
      out.valid = false;
      return out;
    }
    bytes.remove_prefix(size + 2);
  }
}

// A response as the bytes of a connection hold it: head, then everything after it.
RawResponse split_answer(std::string_view bytes) {
  RawResponse response;
  auto end = bytes.find("\r\n\r\n");
  // Without the end of a head nothing is filled in, and the tests' check of the status then
  // reports it.
  if (end == std::string_view::npos) return response;
  response.head = std::string(bytes.substr(0, end));
  response.body = std::string(bytes.substr(end + 4));
  // The version's two numbers are read and thrown away, so HTTP/1.0 and HTTP/1.1 status lines both
  // give their code.
  std::sscanf(response.head.c_str(), "HTTP/%*d.%*d %d", &response.status);
  return response;
}

// `more` holds whole header lines, each with its CRLF; the final CRLF here ends the head.
std::string get_request(std::string_view target, std::string_view version = "1.1",
                        std::string_view more = "") {
  return "GET " + std::string(target) + " HTTP/" + std::string(version) + "\r\nHost: v\r\n" +
         std::string(more) + "\r\n";
}

// The viewer does not start with the fixture, so that a test can first queue its answers and
// choose the environment, or the binary, of the process.
class StreamedAnswers : public ::testing::Test {
 protected:
  void start_viewer(ViewerProcess::Env env = {}) {
    viewer.start({"serve", "--socket", books.socket_path().string()}, env);
    // A failure here returns from this method only; the test that called it is marked as failed
    // but goes on.
    ASSERT_TRUE(viewer.wait_for_socket()) << viewer.stderr_text();
  }

  RawUnixClient connect() {
    auto client = RawUnixClient::connect(viewer.socket_path().string());
    EXPECT_TRUE(client) << client.error();
    return std::move(*client);
  }

  // Each worker opens its event descriptors with its first connection; connections go
  // round-robin, so this many reach every worker. The count after it is the baseline.
  std::size_t descriptor_baseline() {
    for (unsigned i = 0; i < 2 * std::thread::hardware_concurrency() + 2; ++i)
      EXPECT_EQ(support::get_once(viewer.socket_path().string(), "/health").status, 200);
    return support::open_descriptors(viewer.pid());
  }

  void expect_descriptors_back_to(std::size_t baseline) {
    // Fewer descriptors than the baseline are fine, only more would be a leak. The list of open
    // ones is made just for the message of a failure.
    EXPECT_LE(support::settle_descriptors(viewer.pid(), baseline), baseline)
        << support::describe_descriptors(viewer.pid());
  }

  void expect_still_serving() {
    EXPECT_EQ(support::get_once(viewer.socket_path().string(), "/health").status, 200);
  }

  // Must stay declared before `books`, whose socket path lies in the viewer's home directory:
  // members are built in this order and destroyed in reverse.
  ViewerProcess viewer;
  FakeBooksServer books{viewer.home() / "books.sock"};
};

// --- as the books server sends it ----------------------------------------------------

TEST_F(StreamedAnswers, TheFirstMebibyteReachesTheClientBeforeTheBooksServerSendsTheRest) {
  const std::size_t size = 32 * mib;
  const std::string head = answer_head(length_line(size), "Content-Type: application/pdf\r\n");
  // The second part starts its pattern at 1 MiB, so that both together equal one pattern of the
  // full size. A viewer that collected the whole answer before sending would never let the first
  // read finish, as that part waits for the release below.
  books.push_answer(ScriptedAnswer::in_parts({head + pattern(mib), pattern(size - mib, mib)}));
  start_viewer();

  RawUnixClient client = connect();
  ASSERT_TRUE(client.send(get_request("/pdf/abc", "1.1", "Connection: close\r\n")));
  // The books server sends nothing more until released.
  auto first = client.read_at_least(mib, 20s);
  ASSERT_TRUE(first) << first.error();
  books.release_part();
  auto rest = client.read_until_close(60s);
  ASSERT_TRUE(rest) << rest.error();

  // The first read may return more than it asked for and includes the head, so the answer is
  // checked only after both reads are joined.
  RawResponse answer = split_answer(*first + *rest);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("content-length"), std::to_string(size));
  EXPECT_EQ(answer.header("content-type"), "application/pdf");
  EXPECT_EQ(answer.body.size(), size);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies, megabytes long, when
  // they differ.
  EXPECT_TRUE(answer.body == pattern(size)) << "the body's bytes differ";
}

// --- framing -----------------------------------------------------------------------

enum class Upstream { length, chunked, until_close };
// How the client sees the end of the body, which may differ from the way the books server marked
// it.
enum class Expected { length, chunked, until_close };

struct FramingCase {
  const char* name;
  Upstream upstream;
  std::size_t size;
  std::string_view version;
  Expected framing;
};

void PrintTo(const FramingCase& c, std::ostream* out) {
  *out << c.name;
}

std::string upstream_answer(Upstream framing, std::string_view body) {
  switch (framing) {
    case Upstream::length:
      return answer_head(length_line(body.size()), "X-Books: kept\r\n") + std::string(body);
    case Upstream::chunked:
      return answer_head("Transfer-Encoding: chunked", "X-Books: kept\r\n") +
             chunked(body, 100'000);
    case Upstream::until_close:  // neither length nor chunks: the end of the connection
      // An ordinary header takes the place of the framing line, so nothing in the head tells where
      // the body ends.
      return answer_head("X-Books: kept") + std::string(body);
  }
  return {};
}

class AnswerFraming : public StreamedAnswers, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(AnswerFraming, EachAnswerIsFramedSoThatItsEndIsKnown) {
  const FramingCase& c = GetParam();
  const std::string body = pattern(c.size);
  // raw: the books server closes once it has written the answer.
  books.push_answer(ScriptedAnswer::raw_bytes(upstream_answer(c.upstream, body)));
  start_viewer();

  RawUnixClient client = connect();
  // Both requests go out in one write, so the second already waits while the first is answered.
  // Its close is what lets the read below come to an end when the first answer leaves the
  // connection open.
  ASSERT_TRUE(client.send(get_request("/api/x", c.version) +
                          get_request("/health", c.version, "Connection: close\r\n")));
  auto bytes = client.read_until_close(60s);
  ASSERT_TRUE(bytes) << bytes.error();
  RawResponse answer = split_answer(*bytes);
  ASSERT_EQ(answer.status, 200) << answer.head;
  EXPECT_EQ(answer.header("x-books"), "kept");
  EXPECT_EQ(count_lines_starting(answer.head, "date: "), 1u) << answer.head;
  EXPECT_EQ(count_lines_starting(answer.head, "transfer-encoding: "),
            c.framing == Expected::chunked ? 1u : 0u)
      << answer.head;

  std::string after;  // what follows the body on the connection
  switch (c.framing) {
    case Expected::length: {
      ASSERT_EQ(answer.header("content-length"), std::to_string(c.size)) << answer.head;
      // Taken before the body is cut to its length on the next line. The `min` keeps a body that
      // came too short from throwing here, and the size check after the switch reports it.
      after = answer.body.substr(std::min(c.size, answer.body.size()));
      answer.body.resize(std::min(c.size, answer.body.size()));
      break;
    }
    case Expected::chunked: {
      EXPECT_FALSE(answer.header("content-length")) << answer.head;
      EXPECT_EQ(answer.header("transfer-encoding"), "chunked");
      // The pattern has only lowercase letters, so these seven bytes cannot occur within the data,
      // and the first match is the real end. What follows them belongs to the next answer.
      auto end = answer.body.find("\r\n0\r\n\r\n");
      ASSERT_NE(end, std::string::npos) << "no last chunk";
      after = answer.body.substr(end + 7);
      Dechunked decoded = dechunk(std::string_view(answer.body).substr(0, end + 7));
      EXPECT_TRUE(decoded.valid && decoded.complete);
      answer.body = std::move(decoded.body);
      break;
    }
    // Here everything up to the close counts as body, so a stray second answer would show up as a
    // wrong size.
    case Expected::until_close:
      EXPECT_FALSE(answer.header("content-length")) << answer.head;
      EXPECT_EQ(answer.header("connection"), "close");
      break;
  }
  EXPECT_EQ(answer.body.size(), c.size);
  EXPECT_TRUE(answer.body == body) << "the body's bytes differ";
  // A framed answer leaves the connection open for the next one (an HTTP/1.0 client's
  // closes, as it asked for no keep-alive).
  if (c.framing != Expected::until_close && c.version == "1.1") {
    RawResponse health = split_answer(after);
    EXPECT_EQ(health.status, 200) << after.substr(0, 200);
  } else {
    EXPECT_EQ(after, "");
  }
}

// The framing depends on size and version. A chunked answer of 64 KiB goes out with a length; one
// of 3 MiB and 17 bytes goes out chunked to an HTTP/1.1 client, and to an HTTP/1.0 client, whose
// protocol has no chunks, it ends with the close. A length given by the books server is kept for
// both versions.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerFraming,
    ::testing::Values(
        // Within one part: held whole and framed by its length, as ever.
        FramingCase{"small_chunked", Upstream::chunked, 64 * 1024, "1.1", Expected::length},
        FramingCase{"small_until_close", Upstream::until_close, 64 * 1024, "1.0", Expected::length},
        FramingCase{"large_length_1_1", Upstream::length, 3 * mib + 17, "1.1", Expected::length},
        FramingCase{"large_length_1_0", Upstream::length, 3 * mib + 17, "1.0", Expected::length},
        FramingCase{"large_chunked_1_1", Upstream::chunked, 3 * mib + 17, "1.1", Expected::chunked},
        FramingCase{"large_until_close_1_1", Upstream::until_close, 3 * mib + 17, "1.1",
                    Expected::chunked},
        FramingCase{"large_chunked_1_0", Upstream::chunked, 3 * mib + 17, "1.0",
                    Expected::until_close},
        FramingCase{"large_until_close_1_0", Upstream::until_close, 3 * mib + 17, "1.0",
                    Expected::until_close}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamedAnswers, LargeAnswersOfEachRouteCarryThatRoutesHeaders) {
  struct Case {
    std::string target;
    // An empty optional means that the header must be absent from the answer, not merely empty.
    std::vector<std::pair<std::string, std::optional<std::string>>> expected;
  } cases[] = {
      {"/api/x",
       {{"content-type", "application/pdf"}, {"content-disposition", "inline"}, {"x-books", "a"}}},
      {"/img/a.png",
       {{"content-type", "application/pdf"},
        {"content-disposition", std::nullopt},
        {"x-books", std::nullopt}}},
      {"/pdf/abc",
       {{"content-type", "application/pdf"},
        {"content-disposition", "inline"},
        {"x-books", std::nullopt}}},
  };
  const std::string body = pattern(2 * mib);
  // One viewer serves all the cases, each on a connection of its own, so that only the route
  // differs between them.
  start_viewer();
  for (const auto& c : cases) {
    books.push_answer(ScriptedAnswer::with(
        200,
        {{"Content-Type", "application/pdf"}, {"Content-Disposition", "inline"}, {"X-Books", "a"}},
        body));
    RawUnixClient client = connect();
    ASSERT_TRUE(client.send(get_request(c.target)));
    auto answer = client.read_response(60s);
    ASSERT_TRUE(answer) << c.target << ": " << answer.error();
    EXPECT_EQ(answer->status, 200);
    for (const auto& [name, value] : c.expected)
      EXPECT_EQ(answer->header(name), value) << c.target << " " << name;
    EXPECT_TRUE(answer->body == body) << c.target;
  }
}

TEST_F(StreamedAnswers, AHeadOfALargeFileGivesItsLengthOrThe502OfABodyThatBrokeOff) {
  start_viewer();
  books.push_answer(
      ScriptedAnswer::with(200, {{"Content-Type", "application/pdf"}}, pattern(3 * mib)));
  // Promises 4 MiB and closes after 1 MiB. It is queued second, for the second HEAD.
  books.push_answer(ScriptedAnswer::raw_bytes(answer_head(length_line(4 * mib)) + pattern(mib)));
  RawUnixClient client = connect();
  ASSERT_TRUE(client.send("HEAD /pdf/abc HTTP/1.1\r\nHost: v\r\n\r\n"));
  auto whole = client.read_response(60s, false);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->header("content-length"), std::to_string(3 * mib));
  // The viewer asks with GET even when its client sent HEAD, so a body does come from the books
  // server and can break off.
  EXPECT_EQ(books.requests().at(0).method, "GET");

  ASSERT_TRUE(client.send("HEAD /pdf/abc HTTP/1.1\r\nHost: v\r\n\r\n"));
  auto broken = client.read_response(60s, false);
  ASSERT_TRUE(broken) << broken.error();
  // Nothing had gone to the client when the body broke off, so the failure can still be told by
  // the status. In the cut GET answers below the 200 has already left, and only closing the
  // connection remains.
  EXPECT_EQ(broken->status, 502);
  // The connection carried no body after either head.
  ASSERT_TRUE(client.send(get_request("/health")));
  auto health = client.read_response(10s);
  ASSERT_TRUE(health) << health.error();
  EXPECT_EQ(health->status, 200);
}

// --- failures ----------------------------------------------------------------------

struct CutCase {
  const char* name;
  std::string answer;  // written whole, then the books server closes
  bool chunked;
  std::size_t declared;
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.name;
}

class CutAfterTheHead : public StreamedAnswers, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutAfterTheHead, TheClientConnectionClosesWithItsFramingUnfinished) {
  const CutCase& c = GetParam();
  books.push_answer(ScriptedAnswer::raw_bytes(c.answer));
  // The check of the log further down reads the viewer's standard output, so logging is set to
  // debug for this run.
  start_viewer({{"ARKO_LOG", "arko_books_viewer=debug"}});

  RawUnixClient client = connect();
  ASSERT_TRUE(client.send(get_request("/api/x")));  // keep-alive: only a close ends it early
  auto bytes = client.read_until_close(60s);
  ASSERT_TRUE(bytes) << bytes.error();
  RawResponse answer = split_answer(*bytes);
  ASSERT_EQ(answer.status, 200) << answer.head;
  if (c.chunked) {
    // A cut answer must still be well formed as far as it goes: no broken chunk line, and above
    // all no last chunk, by which the client would take the part for the whole.
    Dechunked decoded = dechunk(answer.body);
    EXPECT_TRUE(decoded.valid);
    EXPECT_FALSE(decoded.complete) << "the answer passes for complete";
    // `dechunk` keeps whole chunks only, so at least one must have reached the client, even where
    // the books server never finished its own.
    EXPECT_GT(decoded.body.size(), 0u);
  } else {
    EXPECT_EQ(answer.header("content-length"), std::to_string(c.declared));
    // The head still promises the full length, so the client can tell from the shortfall that the
    // answer is not whole.
    EXPECT_LT(answer.body.size(), c.declared);
    EXPECT_GT(answer.body.size(), 0u);
  }
  EXPECT_TRUE(viewer.wait_for_stdout("Unix socket connection error: ")) << viewer.stdout_text();
  expect_still_serving();
}

// The chunked case stops between chunks, after 15 whole ones: 14 of 70000 bytes and one of 68581,
// with no last chunk. The third stops within a chunk, whose size line says hexadecimal 200000, or
// 2 MiB, while 1 MiB follows.
INSTANTIATE_TEST_SUITE_P(
    Answers, CutAfterTheHead,
    ::testing::Values(
        CutCase{"of_declared_length", answer_head(length_line(4 * mib)) + pattern(mib + 5), false,
                4 * mib},
        CutCase{
            "chunked",
            answer_head("Transfer-Encoding: chunked") + chunked(pattern(mib + 5), 70'000, false),
            true, 0},
        CutCase{"in_a_chunk",
                answer_head("Transfer-Encoding: chunked") + "200000\r\n" + pattern(mib), true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// `sent` counts bytes of the body without the head and `read` counts bytes off the connection, so
// with both at 1 MiB a little of the answer stays unread.
struct LeavingCase {
  const char* name;
  std::size_t sent;  // of a 64 MiB body, before the books server waits
  std::size_t read;  // by the client before it leaves
  bool shuts_down_sending;
};

void PrintTo(const LeavingCase& c, std::ostream* out) {
  *out << c.name;
}

class LeavingClient : public StreamedAnswers, public ::testing::WithParamInterface<LeavingCase> {};

TEST_P(LeavingClient, EndsTheForwardAtOnceAndGivesBackEveryDescriptor) {
  const LeavingCase& c = GetParam();
  const std::size_t size = 64 * mib;
  start_viewer();
  // Taken once before all the rounds, so a descriptor lost in any of them is still missing at the
  // final check.
  const std::size_t baseline = descriptor_baseline();
  for (std::size_t round = 1; round <= 3; ++round) {
    // The only part stops far short of the declared 64 MiB, so the answer cannot end by being
    // complete.
    books.push_answer(ScriptedAnswer::in_parts({answer_head(length_line(size)) + pattern(c.sent)}));
    {
      // Lives in a block of its own so that the client is gone before the wait below begins.
      RawUnixClient client = connect();
      ASSERT_TRUE(client.send(get_request("/pdf/abc")));
      auto part = client.read_at_least(c.read, 20s);
      ASSERT_TRUE(part) << part.error();
      if (c.shuts_down_sending) {
        client.shutdown_write();
        // The client still holds its socket here, so the hang-up has to come from the viewer, in
        // reply to the end of the client's sending.
        EXPECT_TRUE(client.wait_for_hangup(10s));
      }
    }
    // The number of closed connections adds up over the rounds, so round 3 waits for the third.
    EXPECT_TRUE(books.wait_for_closed_connections(round, 10s))
        << "round " << round << " kept its books-server connection";
  }
  expect_descriptors_back_to(baseline);
  expect_still_serving();
}

INSTANTIATE_TEST_SUITE_P(
    Clients, LeavingClient,
    ::testing::Values(
        // The viewer waits for the books server when the client goes.
        LeavingCase{"while_the_books_server_waits", mib, mib, false},
        // The viewer waits for the client, whose unread bytes make its close a reset.
        LeavingCase{"with_the_answer_unread", 8 * mib, 512 * 1024, false},
        LeavingCase{"shutting_down_its_sending_side", mib, mib, true}),
    [](const auto& info) { return std::string(info.param.name); });

class StalledClient : public StreamedAnswers {
 protected:
  void SetUp() override {
    // The binary has to be chosen before the start. This one is built with a short send limit, so
    // the tests need not wait for the usual one.
    viewer.use_binary(ARKO_VIEWER_SHORT_SEND_TIMEOUT_BINARY);
    start_viewer();
  }
  static constexpr auto send_timeout = std::chrono::milliseconds(ARKO_SHORT_SEND_TIMEOUT_MS);
};

TEST_F(StalledClient, IsDisconnectedOnceItTookNoByteForTheLimit) {
  const std::size_t size = 64 * mib;
  // Measured before the large answer is asked for, so that the connections it opens on both sides
  // count as extra.
  const std::size_t baseline = descriptor_baseline();
  books.push_answer(ScriptedAnswer::in_parts({answer_head(length_line(size)) + pattern(size)}));
  RawUnixClient client = connect();
  ASSERT_TRUE(client.send(get_request("/pdf/abc")));
  ASSERT_TRUE(client.read_at_least(256 * 1024, 20s));
  // The clock starts after the last read; from here on the test takes no more of the answer until
  // the viewer has hung up.
  auto stopped = std::chrono::steady_clock::now();
  EXPECT_TRUE(client.wait_for_hangup(send_timeout + 20s)) << "still connected";
  // The viewer's last successful write may lie before `stopped`, so its limit can run out a little
  // early by this clock. Half the limit leaves room for that and still catches a disconnect made
  // at once.
  EXPECT_GE(std::chrono::steady_clock::now() - stopped, send_timeout / 2);
  EXPECT_TRUE(books.wait_for_closed_connections(1, 10s));
  expect_descriptors_back_to(baseline);
  auto rest = client.read_until_close(20s);
  ASSERT_TRUE(rest) << rest.error();
  // Bytes already on their way can still be read after the hang-up, but they must not add up to
  // the whole answer.
  EXPECT_LT(rest->size(), size);
  expect_still_serving();
}

TEST_F(StalledClient, AReaderThatKeepsTakingBytesIsServedWhateverTheAnswersLength) {
  const std::size_t size = 2 * mib;
  books.push_answer(ScriptedAnswer::with(200, {}, pattern(size)));
  RawUnixClient client = connect();
  ASSERT_TRUE(client.send(get_request("/api/x", "1.1", "Connection: close\r\n")));
  // Takes a part well within each limit, for several limits in all.
  std::string bytes;
  auto began = std::chrono::steady_clock::now();
  // With 256 KiB taken each time, 2 MiB need about 8 turns of a quarter of the limit, two limits
  // in all. A read may return more than it asked for and shorten this, so the time that really
  // passed is checked below.
  while (bytes.size() < size) {
    auto part = client.read_at_least(256 * 1024, 20s);
    // Leaves the loop without failing, so that the final comparison can say how many bytes came.
    if (!part) break;  // closed: the check below shows how far it came
    bytes += *part;
    std::this_thread::sleep_for(send_timeout / 4);
  }
  // The loop counts the head as well and may stop just before the end of the body; this takes what
  // is left up to the close.
  auto rest = client.read_until_close(20s);
  ASSERT_TRUE(rest) << rest.error();
  bytes += *rest;
  // Without this a fast run could pass without ever outlasting the limit, and would prove nothing
  // about it.
  EXPECT_GT(std::chrono::steady_clock::now() - began, send_timeout);
  RawResponse answer = split_answer(bytes);
  EXPECT_EQ(answer.status, 200);
  EXPECT_TRUE(answer.body == pattern(size)) << answer.body.size() << " bytes of " << size;
}

// --- memory --------------------------------------------------------------------------

TEST(ViewerMemory, GoesBackOnceConnectionsWithLargeUnfinishedHeadsClose) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator keeps freed memory for its own checks";
#endif
  constexpr std::size_t connections = 1000;
  // Must come before the viewer starts, because a child process inherits the limit of its parent.
  // For 1000 connections it asks for 2256 descriptors and skips the test where the system grants
  // fewer.
  if (support::raise_descriptor_limit(2 * connections + 256) < 2 * connections + 256)
    GTEST_SKIP() << "the descriptor limit is too low for " << connections << " connections";
  ViewerProcess viewer;
  FakeBooksServer books(viewer.home() / "books.sock");
  viewer.start({"serve", "--socket", books.socket_path().string()});
  ASSERT_TRUE(viewer.wait_for_socket()) << viewer.stderr_text();
  // Lets the workers set up what they keep for good, so that it belongs to the idle figures and is
  // not taken for a leak.
  for (unsigned i = 0; i < 2 * std::thread::hardware_concurrency() + 2; ++i)
    support::get_once(viewer.socket_path().string(), "/health");
  std::this_thread::sleep_for(1500ms);  // past the idle release after the first answers
  const std::size_t idle = support::resident_kib(viewer.pid());
  const std::size_t baseline = support::open_descriptors(viewer.pid());

  // No blank line ends this head, so the viewer cannot answer and has to hold what it received.
  // Over 1000 connections that is about 390000 KiB, of which the check below asks to see 102400.
  const std::string unfinished = "GET /health HTTP/1.1\r\nX-Pad: " + std::string(400'000, 'p');
  {
    // The inner block closes all the clients at once when it ends, and only then does the release
    // begin.
    std::vector<RawUnixClient> clients;
    clients.reserve(connections);
    for (std::size_t i = 0; i < connections; ++i) {
      auto client = RawUnixClient::connect(viewer.socket_path().string());
      ASSERT_TRUE(client) << "connection " << i << ": " << client.error();
      ASSERT_TRUE(client->send(unfinished, 20s)) << "connection " << i;
      clients.push_back(std::move(*client));
    }
    // The heads are held: the load did take memory.
    EXPECT_GT(support::resident_kib(viewer.pid()), idle + 100 * 1024);
  }
  // The viewer must first have closed its side of every connection, since the memory of an open
  // one is rightly still in use. The test stops here if it has not.
  ASSERT_LE(support::settle_descriptors(viewer.pid(), baseline), baseline);
  // Generous: the release needs a second without events on each worker.
  const std::size_t bound = 2 * idle + 16 * 1024;
  EXPECT_LE(support::settle_resident_kib(viewer.pid(), bound, 10s), bound)
      << "idle " << idle << " KiB";
  EXPECT_EQ(support::get_once(viewer.socket_path().string(), "/health").status, 200);
}

}  // namespace
