// The one outgoing HTTP/1.1 exchange, against the scripted books server.

#include "core/net/unix_http_exchange.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_future.hpp>
#include <cstring>
#include <string>
#include <thread>

#include "core/json/read_padding.hpp"
#include "core/net/body_growth.hpp"
#include "tests/support/fake_books_server.hpp"

namespace {

namespace asio = boost::asio;
using arko::net::Failure;
using arko::net::IncomingResponse;
using arko::net::OutgoingRequest;
using arko::net::Step;
using support::FakeBooksServer;
using support::ScriptedAnswer;
using Result = std::expected<IncomingResponse, Failure>;

// Runs the client's HTTP exchange over a Unix socket against a scripted server that each test sets
// up for itself. A test queues answers with push_answer, run drives one exchange to its end on its
// own io_context, and the result is compared with the script and with the requests and connections
// the server recorded. Later tests cancel exchanges halfway, or read a body in parts through
// open_exchange and read_body. Answers are used up in the order they were queued, so they must be
// pushed before the run that needs them. The last two tests check next_body_size, which sets how a
// body's buffer grows, without a server.
class Exchange : public ::testing::Test {
 protected:
  std::string socket_path() const { return books.socket_path().string(); }

  // io.run() returns once the coroutine has finished and no work is left, so get() finds the
  // future ready. An exception that escaped the exchange would be rethrown there and fail the
  // test.
  Result run(std::string path, OutgoingRequest request) {
    asio::io_context io;
    auto future =
        asio::co_spawn(io, arko::net::exchange(path, std::move(request)), asio::use_future);
    io.run();
    return future.get();
  }
  Result run(OutgoingRequest request) { return run(socket_path(), std::move(request)); }

  // The directory has to be declared before the server: the server's socket path is built from it,
  // and destruction in reverse order ends the server while its directory still exists.
  support::ScratchDir dir;
  FakeBooksServer books{dir.path() / "books.sock"};
};

TEST_F(Exchange, SendsOnlyTheCallersHeadersAndFramesTheBody) {
  auto result =
      run({"POST", "/api/import?x=1", {{"Content-Type", "application/json"}}, R"({"a":1})"});
  ASSERT_TRUE(result) << result.error().description;
  auto seen = books.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/import?x=1");
  EXPECT_EQ(seen[0].body, R"({"a":1})");
  std::vector<std::pair<std::string, std::string>> expected{{"Content-Type", "application/json"},
                                                            {"Content-Length", "7"}};
  // The whole list is compared, order included, so a header added by the client itself, such as
  // Host or User-Agent, would fail here. Content-Length is the one it may add: `{"a":1}` has 7
  // bytes.
  EXPECT_EQ(seen[0].headers, expected);
}

TEST_F(Exchange, AnEmptyBodyGoesWithoutLengthAndAnyTokenIsAMethod) {
  auto result = run({"PURGE", "/api/x", {}, ""});
  ASSERT_TRUE(result) << result.error().description;
  auto seen = books.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PURGE");
  // With no body and no headers from the caller, nothing is left to send, not even a
  // Content-Length of 0.
  EXPECT_TRUE(seen[0].headers.empty());
}

TEST_F(Exchange, ReturnsStatusHeadersInOrderAndTheWholeBody) {
  std::string big(3 << 20, 'x');
  books.push_answer(ScriptedAnswer::with(
      404, {{"Set-Cookie", "a=1"}, {"X-Thing", "t"}, {"Set-Cookie", "b=2"}}, big));
  auto result = run({"GET", "/img/a.png", {}, ""});
  ASSERT_TRUE(result) << result.error().description;
  EXPECT_EQ(result->status, 404u);
  EXPECT_EQ(result->body, big);
  EXPECT_TRUE(result->body_error.empty());
  // Three headers come from the script, and the fourth is the Content-Length that the server
  // appends. The two Set-Cookie lines stay separate entries in their places and are not merged.
  ASSERT_EQ(result->headers.size(), 4u);
  EXPECT_EQ(result->headers[0].name, "Set-Cookie");
  EXPECT_EQ(result->headers[2].value, "b=2");
  EXPECT_EQ(result->headers[3].name, "Content-Length");
}

TEST_F(Exchange, ABodyBeyondOneReservationArrivesWhole) {
  std::string big((64u << 20) + 3, 'y');
  // A different last byte makes the comparison notice a wrong tail, which a run of equal bytes
  // could hide.
  big.back() = 'z';
  books.push_answer(ScriptedAnswer::with(200, {}, big));
  auto result = run({"GET", "/pdf/big", {}, ""});
  ASSERT_TRUE(result) << result.error().description;
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 64 MiB.
  EXPECT_TRUE(result->body == big);
}

// The first body is framed by chunk sizes, 3 and 2 bytes and a closing 0, and must arrive without
// them as `abcde`. The second head declares no length and no chunks, so the body lasts until the
// server closes the connection.
TEST_F(Exchange, ReadsChunkedAndUntilCloseBodies) {
  books.push_answer(ScriptedAnswer::raw_bytes(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"));
  books.push_answer(ScriptedAnswer::raw_bytes("HTTP/1.1 200 OK\r\n\r\nuntil the end"));
  auto chunked = run({"GET", "/a", {}, ""});
  auto until_close = run({"GET", "/b", {}, ""});
  ASSERT_TRUE(chunked && until_close);
  EXPECT_EQ(chunked->body, "abcde");
  EXPECT_EQ(until_close->body, "until the end");
}

// A JSON answer is read where it lies only with simdjson's padding behind it.
TEST_F(Exchange, BodiesKeepRoomForReadingThemInPlace) {
  constexpr std::size_t first = arko::net::first_body_bytes;
  // The sizes cover a tiny body, one that fills the first reservation exactly, and one that has to
  // grow beyond it. The chunked and until-close answers follow because their length is not known
  // beforehand, and they need the spare room too.
  for (std::size_t size : {std::size_t{2}, first, 5 * first + 5})
    books.push_answer(ScriptedAnswer::with(200, {}, std::string(size, '7')));
  books.push_answer(ScriptedAnswer::raw_bytes(
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n123\r\n2\r\n45\r\n0\r\n\r\n"));
  books.push_answer(ScriptedAnswer::raw_bytes("HTTP/1.1 200 OK\r\n\r\n[1,2,3]"));
  for (int i = 0; i < 5; ++i) {
    auto result = run({"GET", "/a", {}, ""});
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_GE(result->body.capacity(), result->body.size() + arko::json::read_padding)
        << result->body.size();
  }
}

TEST_F(Exchange, HeadAnswersCarryNoBody) {
  // The header describes a body that an answer to HEAD does not carry. A reader that believed it
  // would wait for 5 bytes that do not come.
  books.push_answer(ScriptedAnswer::with(200, {{"Content-Length", "5"}}, ""));
  auto result = run({"HEAD", "/api/x", {}, ""});
  ASSERT_TRUE(result) << result.error().description;
  EXPECT_EQ(result->status, 200u);
  EXPECT_EQ(result->body, "");
}

// The status and headers were complete before the connection ended, so the result is still a
// success. The fault goes into body_error, and the 3 bytes that came of the declared 10 are not
// handed out as a body.
TEST_F(Exchange, ABodyThatBreaksOffKeepsStatusAndHeaders) {
  books.push_answer(
      ScriptedAnswer::raw_bytes("HTTP/1.1 201 Created\r\nContent-Length: 10\r\nX-A: 1\r\n\r\nabc"));
  auto result = run({"GET", "/a", {}, ""});
  ASSERT_TRUE(result) << result.error().description;
  EXPECT_EQ(result->status, 201u);
  EXPECT_EQ(result->body, "");
  EXPECT_FALSE(result->body_error.empty());
  EXPECT_EQ(result->headers.size(), 2u);
}

TEST_F(Exchange, ABodyThatBreaksOffHoldsNoMemoryForWhatItDeclared) {
  books.push_answer(
      ScriptedAnswer::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 67108864\r\n\r\nabc"));
  auto result = run({"GET", "/pdf/big", {}, ""});
  ASSERT_TRUE(result) << result.error().description;
  EXPECT_EQ(result->body_error, "partial message");
  EXPECT_EQ(result->body, "");
  // The head declares 64 MiB but 3 bytes follow. The buffer must grow with what arrives, so a
  // declared length alone cannot make the client hold more than the first step.
  EXPECT_LE(result->body.capacity(), arko::net::first_body_bytes);
}

TEST_F(Exchange, BodiesOfDeclaredLengthArriveWholeAcrossEachGrowthStep) {
  constexpr std::size_t first = arko::net::first_body_bytes;
  // Sizes just below, at and above the first step catch errors of one byte at its edge. The larger
  // ones need further steps: when the size grows fourfold, 21 * first goes through first, 4 *
  // first and 16 * first before the declared length cuts the last step short.
  for (std::size_t size :
       {std::size_t{1}, first - 1, first, first + 1, 5 * first + 5, 21 * first}) {
    std::string body(size, 'b');
    body.back() = 'e';
    books.push_answer(ScriptedAnswer::with(200, {}, body));
    auto result = run({"GET", "/img/x", {}, ""});
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_TRUE(result->body == body) << size;
    EXPECT_TRUE(result->body_error.empty()) << size;
  }
}

// An interim answer has a head and no body, even when it carries a Content-Length as the 102 here
// does. Taking that length seriously would swallow 9 bytes of the next head.
TEST_F(Exchange, InterimAnswersAreReadPastAndLeaveNothingBehind) {
  struct Case {
    std::string_view name;
    std::string bytes;
    unsigned status;
    std::string body;
  } cases[] = {
      {"continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       200, "ok"},
      {"several, with headers",
       "HTTP/1.1 102 Processing\r\nContent-Length: 9\r\n\r\n"
       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\n"
       "HTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx",
       404, "x"},
      {"chunked after continue",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "2\r\nab\r\n0\r\n\r\n",
       200, "ab"},
  };
  for (const auto& c : cases) {
    books.push_answer(ScriptedAnswer::raw_bytes(c.bytes));
    auto result = run({"GET", "/api/x", {}, ""});
    ASSERT_TRUE(result) << c.name << ": " << result.error().description;
    EXPECT_EQ(result->status, c.status) << c.name;
    EXPECT_EQ(result->body, c.body) << c.name;
    // Just the final answer's own framing header may remain; the Content-Length of the 102 and the
    // Link of the 103 must be gone.
    ASSERT_EQ(result->headers.size(), 1u) << c.name;
  }
}

TEST_F(Exchange, AnswersThatAreNoHttpAnswerFailAtSend) {
  // One interim head is 25 bytes, so the loop stops after 16712 of them, at 417800 bytes. Each is
  // tiny and fine by itself, so what gets refused is their sum: a server cannot keep the client
  // reading interim answers without end.
  std::string endless_interim;
  while (endless_interim.size() <= 417'792) endless_interim += "HTTP/1.1 100 Continue\r\n\r\n";
  struct Case {
    std::string bytes;
    std::string description;
  } cases[] = {
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n",
       "unexpected 101 Switching Protocols"},
      {"HTTP/1.1 000 None\r\nContent-Length: 2\r\n\r\n{}", "bad status"},
      {"HTTP/1.1 099 Low\r\nContent-Length: 2\r\n\r\n{}", "bad status"},
      {"HTTP/1.1 600 High\r\nContent-Length: 2\r\n\r\n{}", "bad status"},
      {endless_interim + "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", "header limit exceeded"},
  };
  for (const auto& c : cases) {
    books.push_answer(ScriptedAnswer::raw_bytes(c.bytes));
    auto result = run({"GET", "/api/x", {}, ""});
    ASSERT_FALSE(result) << c.description;
    // The connection was made and the request was well formed, so a bad answer counts against the
    // send step and not against connect or build.
    EXPECT_EQ(result.error().step, Step::send) << c.description;
    EXPECT_EQ(result.error().description, c.description);
  }
}

TEST_F(Exchange, TheEdgesOfTheStatusRangeAreAnswers) {
  // 599 is the last status taken, next to the 600 refused above, and 200 is the first final one,
  // since those below it are interim or refused.
  for (unsigned status : {200u, 599u}) {
    books.push_answer(ScriptedAnswer::with(status, {}, "s"));
    auto result = run({"GET", "/api/x", {}, ""});
    ASSERT_TRUE(result) << result.error().description;
    EXPECT_EQ(result->status, status);
  }
}

// An end of the stream before any byte of an answer gets its own description, unlike a body that
// breaks off, which still returns a status.
TEST_F(Exchange, AServerThatClosesWithoutAnsweringFailsAtSend) {
  books.push_answer(ScriptedAnswer::close_without_answer());
  auto result = run({"POST", "/rpc", {{"Content-Type", "application/json"}}, "{}"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().step, Step::send);
  EXPECT_EQ(result.error().description, "connection closed before message completed");
}

TEST_F(Exchange, ConnectFailuresCarryTheSystemsDescription) {
  // A socket file that nobody listens on any more.
  std::string stale = (dir.path() / "stale.sock").string();
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, stale.c_str());
  // Binding creates the socket file, and closing the descriptor does not remove it. As listen()
  // was not called, the path exists but a connection to it is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  struct Case {
    std::string path;
    std::string description;
  } cases[] = {
      {(dir.path() / "missing.sock").string(), "No such file or directory (os error 2)"},
      {stale, "Connection refused (os error 111)"},
      {"/tmp/" + std::string(120, 'x'), "File name too long (os error 36)"},
  };
  // The numbers in the descriptions are Linux errno values. The last path has 125 characters, more
  // than the 108 bytes of a Unix socket address, so it fails before any file is looked up.
  for (const auto& c : cases) {
    auto result = run(c.path, {"GET", "/", {}, ""});
    ASSERT_FALSE(result) << c.path;
    EXPECT_EQ(result.error().step, Step::connect) << c.path;
    EXPECT_EQ(result.error().description, c.description) << c.path;
  }
}

TEST_F(Exchange, RequestsTheBuilderRefusesFailAtBuildAndSendNothing) {
  // A space, a control byte, a byte above ASCII or a `#` may not stand in the target, and an empty
  // target gets the same message. A CR LF in a header value would start a header line of its own
  // on the wire, so the value is refused whole and not cut.
  struct Case {
    std::string method;
    std::string target;
    std::vector<arko::net::Header> headers;
    std::string description;
  } cases[] = {
      {"GET", "/img/a b.png", {}, "invalid uri character"},
      {"GET", "/img/a\tb", {}, "invalid uri character"},
      {"GET", "/img/\x7f", {}, "invalid uri character"},
      {"GET", "/img/caf\xc3\xa9", {}, "invalid uri character"},
      {"GET", "/img/a#b", {}, "invalid uri character"},
      {"GET", "", {}, "invalid uri character"},
      {"GE T", "/", {}, "invalid HTTP method"},
      {"", "/", {}, "invalid HTTP method"},
      {"GET", "/", {{"Content-Type", "a\r\nX-Injected: 1"}}, "failed to parse header value"},
      {"GET", "/", {{"Bad Name", "v"}}, "invalid HTTP header name"},
  };
  for (const auto& c : cases) {
    auto result = run({c.method, c.target, c.headers, ""});
    ASSERT_FALSE(result) << c.target;
    EXPECT_EQ(result.error().step, Step::build) << c.target;
    EXPECT_EQ(result.error().description, c.description) << c.target;
  }
  // The server saw none of the requests, so each refusal came before anything was sent.
  EXPECT_TRUE(books.requests().empty());
}

TEST_F(Exchange, TheLosingBranchOfARaceClosesItsConnectionAtOnce) {
  using namespace asio::experimental::awaitable_operators;
  // The server takes the request but holds back its answer, so the exchange cannot finish and has
  // to lose the race.
  books.push_answer(ScriptedAnswer::hold_until_client_leaves());
  asio::io_context io;
  // The timer's expiry is out of reach; it serves as an event, and cancelling it wakes the waiting
  // branch.
  asio::steady_timer client_gone(io, asio::steady_timer::time_point::max());
  auto wait_for_client = [&]() -> asio::awaitable<void> {
    // as_tuple turns the error of the cancelled wait into a returned value. Without it the wait
    // would throw, and the race would count this branch as failed instead of as the winner.
    co_await client_gone.async_wait(asio::as_tuple(asio::use_awaitable));
  };
  std::string path = socket_path();
  auto race = [&]() -> asio::awaitable<bool> {
    OutgoingRequest request{"GET", "/api/slow", {}, ""};
    auto outcome = co_await (arko::net::exchange(path, std::move(request)) || wait_for_client());
    // The outcome is a variant with one place for each branch, so index 1 means that
    // wait_for_client finished first and the exchange was cancelled.
    co_return outcome.index() == 1;
  };
  auto future = asio::co_spawn(io, race(), asio::use_future);
  // The loop runs on its own thread because this one blocks while it waits for the server to
  // report the request and the close.
  std::thread runner([&] { io.run(); });

  ASSERT_TRUE(books.wait_for_requests(1));
  // Posted because the timer is in use on the loop's thread and may not be touched from another at
  // the same time. It happens only after the server has seen the request, so the cancellation
  // meets an exchange that waits for its answer.
  asio::post(io, [&] { client_gone.cancel(); });
  EXPECT_TRUE(books.wait_for_closed_connections(1));
  runner.join();
  EXPECT_TRUE(future.get());
  EXPECT_EQ(books.requests().size(), 1u);
}

TEST_F(Exchange, ACancelledCallerGetsValuesAndNoFurtherCallIsMade) {
  // One held answer is enough, because the second call must not reach the server.
  books.push_answer(ScriptedAnswer::hold_until_client_leaves());
  asio::io_context io;
  asio::cancellation_signal abandon;
  std::string path = socket_path();
  auto two_calls = [&]() -> asio::awaitable<std::pair<Result, Result>> {
    // As the server's watched calls do: values, not exceptions, once cancelled.
    co_await asio::this_coro::throw_if_cancelled(false);
    OutgoingRequest first{"GET", "/api/slow", {}, ""};
    auto a = co_await arko::net::exchange(path, std::move(first));
    OutgoingRequest second{"GET", "/api/next", {}, ""};
    auto b = co_await arko::net::exchange(path, std::move(second));
    co_return std::pair{std::move(a), std::move(b)};
  };
  // The slot connects the signal to the coroutine, so that emitting it cancels whatever operation
  // the coroutine is waiting on.
  auto future = asio::co_spawn(io, two_calls(),
                               asio::bind_cancellation_slot(abandon.slot(), asio::use_future));
  std::thread runner([&] { io.run(); });

  ASSERT_TRUE(books.wait_for_requests(1));
  // Emitted on the loop's thread, where the slot's handlers run, and not from the test's thread.
  asio::post(io, [&] { abandon.emit(asio::cancellation_type::terminal); });
  EXPECT_TRUE(books.wait_for_closed_connections(1));
  runner.join();
  auto [first, second] = future.get();  // would throw if an await had thrown
  ASSERT_FALSE(first);
  // The first call had sent its request and was waiting for the answer, so it fails at send. The
  // second finds the cancellation already there and fails at connect, which is why the server
  // counts a single connection.
  EXPECT_EQ(first.error().step, Step::send);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().step, Step::connect);
  EXPECT_EQ(books.connections_accepted(), 1u);
}

// The exchange turns off throwing on cancellation for its own awaits only: the caller's
// setting, on or off, is as it was once the exchange returns, failed, cancelled while
// it waits for the head, or cancelled while a body read waits. A cancelled caller that
// keeps it on then has its next await throw; one that turned it off gets a value, and
// no further call is made.
TEST_F(Exchange, LeavesTheCallersThrowOnCancelledAsItWas) {
  // The three ways an exchange can end without success: a connect that fails by itself, a
  // cancellation before the head has come, and one in the middle of the body.
  enum class Ending { failed, cancelled_at_head, cancelled_in_body };
  std::size_t connections = 0;  // one for each cancelled exchange, none for the next call
  for (Ending ending : {Ending::failed, Ending::cancelled_at_head, Ending::cancelled_in_body}) {
    for (bool throwing : {true, false}) {
      SCOPED_TRACE(testing::Message()
                   << "ending " << static_cast<int>(ending) << ", throwing " << throwing);
      if (ending == Ending::cancelled_at_head)
        books.push_answer(ScriptedAnswer::hold_until_client_leaves());
      // The head promises 100 bytes and 3 follow, so a read that wants all 100 stays waiting until
      // it is cancelled.
      if (ending == Ending::cancelled_in_body)
        books.push_answer(
            ScriptedAnswer::in_parts({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"}));
      if (ending != Ending::failed) ++connections;
      asio::io_context io;
      asio::cancellation_signal abandon;
      // Runs once the caller waits inside the exchange.
      auto cancel_soon = [&] {
        // The coroutine runs on the same thread, so the posted handler cannot run until the
        // coroutine has suspended. Emitting directly would cancel it before it waits on anything.
        asio::post(io, [&] { abandon.emit(asio::cancellation_type::terminal); });
      };
      std::string path =
          ending == Ending::failed ? (dir.path() / "missing.sock").string() : socket_path();
      bool next_await_threw = false;
      auto caller = [&]() -> asio::awaitable<bool> {
        // Sets the caller's own choice first; what the exchange does to this setting must be
        // undone by the time it returns.
        co_await asio::this_coro::throw_if_cancelled(throwing);
        OutgoingRequest request{"GET", "/api/slow", {}, ""};
        if (ending == Ending::cancelled_in_body) {
          auto stream = co_await arko::net::open_exchange(path, std::move(request));
          EXPECT_TRUE(stream);
          std::string body;
          // Comes after open_exchange has returned the head, so the cancellation falls on the body
          // read and not on the connect or the head.
          cancel_soon();
          auto read =
              co_await stream->read_body(body, 100, arko::net::AnswerStream::Fill::to_limit);
          EXPECT_FALSE(read);
        } else {
          if (ending == Ending::cancelled_at_head) cancel_soon();
          auto result = co_await arko::net::exchange(path, std::move(request));
          EXPECT_FALSE(result);
        }
        // Without an argument this reads the present setting and does not change it, so the value
        // returned at the end is what the exchange left behind.
        bool setting = co_await asio::this_coro::throw_if_cancelled();
        try {
          OutgoingRequest next{"GET", "/api/next", {}, ""};
          // In a cancelled coroutine that throws, the co_await itself raises operation_aborted
          // before the exchange runs. With throwing off, or with no cancellation at all, the
          // failure comes back as a value.
          auto result = co_await arko::net::exchange(path, std::move(next));
          EXPECT_FALSE(result);
        } catch (const boost::system::system_error& error) {
          EXPECT_EQ(error.code(), asio::error::operation_aborted);
          next_await_threw = true;
        }
        co_return setting;
      };
      auto future = asio::co_spawn(io, caller(),
                                   asio::bind_cancellation_slot(abandon.slot(), asio::use_future));
      io.run();
      EXPECT_EQ(future.get(), throwing);
      EXPECT_EQ(next_await_threw, throwing && ending != Ending::failed);
      EXPECT_TRUE(books.wait_for_closed_connections(connections));
      // The server outlives the turns of both loops, so the count adds up: the failing turns add
      // nothing and each cancelled one adds 1, which ends at 4. A further call that got through
      // would make it larger.
      EXPECT_EQ(books.connections_accepted(), connections);
    }
  }
}

// What a caller of an answer stream saw: the first part read whole up to a bound, then
// the parts as they came.
struct StreamedRead {
  std::string first;
  // True when the body was already complete within the first read, in which case no parts follow.
  bool ended_with_first = false;
  std::vector<std::string> parts;
  std::string error;
};

// The path is taken by value, so the coroutine's frame holds its own copy: callers pass a
// temporary that is gone before the loop resumes the coroutine. Failures end up in the error
// field, next to whatever was read before them.
asio::awaitable<StreamedRead> read_streamed(std::string path, std::size_t first_bound,
                                            std::size_t part_bound) {
  StreamedRead seen;
  OutgoingRequest request{"GET", "/pdf/x", {}, ""};
  auto stream = co_await arko::net::open_exchange(path, std::move(request));
  if (!stream) {
    seen.error = stream.error().description;
    co_return seen;
  }
  // to_limit waits until first_bound bytes have come or the body ends, while the later reads use
  // what_has_come and take what is there. The value returned tells whether the body has ended.
  auto first =
      co_await stream->read_body(seen.first, first_bound, arko::net::AnswerStream::Fill::to_limit);
  if (!first) {
    seen.error = first.error();
    co_return seen;
  }
  seen.ended_with_first = *first;
  while (!stream->body_ended()) {
    std::string part;
    auto read =
        co_await stream->read_body(part, part_bound, arko::net::AnswerStream::Fill::what_has_come);
    if (!read) {
      // A part whose read failed is not kept, but the parts before it are, so a test can count
      // what was delivered ahead of the fault.
      seen.error = read.error();
      break;
    }
    seen.parts.push_back(std::move(part));
  }
  co_return seen;
}

// Frames a body as chunks: a size in hex, the bytes, and a zero chunk at the end. substr shortens
// the last piece, so 10 bytes in pieces of 3 become chunks of 3, 3, 3 and 1.
std::string chunks_of(std::string_view body, std::size_t size) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += size) {
    std::string_view piece = body.substr(at, size);
    char digits[20];
    std::snprintf(digits, sizeof digits, "%zx\r\n", piece.size());
    out.append(digits).append(piece).append("\r\n");
  }
  return out + "0\r\n\r\n";
}

TEST_F(Exchange, AStreamedBodyComesInBoundedPartsWhateverItsFraming) {
  std::string body(300'000, 'p');
  // The letters repeat every 19 bytes, which does not divide the part size: losing or doubling a
  // part of 16384 bytes shifts what follows by 6 letters, so the final comparison sees it.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 19);
  const std::string length_head =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  struct Case {
    std::string_view name;
    std::string bytes;
    std::size_t size;  // of the body
  } cases[] = {
      {"declared_length", length_head + body, body.size()},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks_of(body, 7'000),
       body.size()},
      {"one_large_chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks_of(body, body.size()),
       body.size()},
      {"until_close", "HTTP/1.1 200 OK\r\n\r\n" + body, body.size()},
      {"fits_the_first_part", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + body.substr(0, 10),
       10},
      {"chunked_fitting_the_first_part",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks_of(body.substr(0, 10), 3),
       10},
  };
  constexpr std::size_t first_bound = 64 * 1024, part_bound = 16 * 1024;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    books.push_answer(ScriptedAnswer::raw_bytes(c.bytes));
    asio::io_context io;
    auto future =
        asio::co_spawn(io, read_streamed(socket_path(), first_bound, part_bound), asio::use_future);
    io.run();
    StreamedRead seen = future.get();
    EXPECT_EQ(seen.error, "");
    // Of 300000 bytes the first read takes exactly 65536, and the other 234464 need at least 15
    // parts of up to 16384. The 10-byte bodies end within the first read.
    EXPECT_EQ(seen.first.size(), std::min(c.size, first_bound));
    EXPECT_EQ(seen.ended_with_first, c.size <= first_bound);
    std::string whole = seen.first;
    for (const auto& part : seen.parts) {
      EXPECT_LE(part.size(), part_bound);
      // The end of a chunked or until-close body may be found only by a read that brings no bytes,
      // so an empty part is allowed as the last. The check compares addresses, which works because
      // the loop takes each part by reference.
      EXPECT_FALSE(part.empty() && &part != &seen.parts.back()) << "an empty part before the end";
      whole += part;
    }
    EXPECT_TRUE(whole == body.substr(0, c.size));
  }
}

TEST_F(Exchange, AStreamedBodyThatBreaksOffFailsTheReadThatMeetsTheEnd) {
  books.push_answer(ScriptedAnswer::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" +
                                              std::string(100'000, 'c')));
  // The chunk size 186a0 is 100000 in hex, so the chunk's data is complete and what is missing is
  // the closing zero chunk. That must count as broken off, just like the declared length of 200000
  // that is half delivered.
  books.push_answer(
      ScriptedAnswer::raw_bytes("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n186a0\r\n" +
                                std::string(100'000, 'c')));
  for (int i = 0; i < 2; ++i) {
    asio::io_context io;
    auto future =
        asio::co_spawn(io, read_streamed(socket_path(), 1000, 64 * 1024), asio::use_future);
    io.run();
    StreamedRead seen = future.get();
    EXPECT_EQ(seen.error, "partial message") << i;
    std::size_t got = seen.first.size();
    for (const auto& part : seen.parts) got += part.size();
    // The failed read's own part is dropped, so this total holds only if earlier reads had already
    // handed over every byte that came.
    EXPECT_EQ(got, 100'000u) << i;
  }
}

TEST(BodyGrowth, FollowsTheBytesThatCameAndStopsAtTheDeclaredLength) {
  using arko::net::next_body_size;
  constexpr std::size_t first = arko::net::first_body_bytes;
  // The next size is fourfold once the first step is full, but a body with 3 bytes still gets a
  // whole first step on top. The declared length is the cap: from 1 << 19 four times would be 2
  // MiB, yet a body of 1 MiB and 5 bytes stops at exactly that. A full body asks for no more.
  struct Case {
    std::uint64_t declared;
    std::size_t have;
    std::size_t next;
  } cases[] = {
      {10, 0, 10},
      {64ull << 20, 0, first},
      {1ull << 62, 3, 3 + first},
      {1ull << 62, first, 4 * first},
      {1ull << 62, 1u << 20, 4u << 20},
      {(1u << 20) + 5, 1u << 19, (1u << 20) + 5},
      {100, 100, 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(next_body_size(c.declared, c.have), c.next) << c.declared << " " << c.have;
}

TEST(BodyGrowth, ALargeBodyGrowsInFewCopies) {
  // One of the sizes lies a byte past a power of two, so the cap cuts in at an uneven place.
  for (std::uint64_t declared : {1ull << 20, (16ull << 20) + 1, 50ull << 20}) {
    std::size_t size = arko::net::next_body_size(declared, 0);
    std::uint64_t moved = 0;
    while (size < declared) {
      // Counts the cost of growing as if each step copied everything held so far, which is the
      // worst case.
      moved += size;  // a full body moves once when it grows
      size = arko::net::next_body_size(declared, size);
    }
    EXPECT_EQ(size, declared);
    // With fourfold steps the sizes copied add up as 1 + 1/4 + 1/16 and so on, less than 4/3 of
    // the last one, which is itself below the declared length. Multiplying both sides by 3 keeps
    // the comparison in integers.
    EXPECT_LT(3 * moved, 4 * declared) << declared;
  }
}

}  // namespace
