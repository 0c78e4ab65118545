// The real binary under load and under faults: many concurrent connections with
// pipelined requests, a books server that is down or misbehaves, clients that leave
// early, and a process that runs out of descriptors. Every wait is bounded; the
// checks are on answers and descriptors, never on speed.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <nlohmann/json.hpp>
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
using nlohmann::json;
using support::describe_descriptors;
using support::FakeBooksServer;
using support::open_descriptors;
using support::raise_descriptor_limit;
using support::RawResponse;
using support::RawUnixClient;
using support::ScriptedAnswer;
using support::settle_descriptors;
using support::ViewerProcess;

// 50 × 2^20 = 52,428,800 bytes, far more than a socket buffers, so an answer of this size is still
// being sent when a client leaves in the middle of it.
constexpr std::size_t fifty_mib = 50u << 20;

bool has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// By default the viewer is asked to close after answering. Pass false when another request follows
// on the same connection, or when the connection has to stay open and hold its descriptor.
std::string get_request(std::string_view target, bool close = true) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: v\r\n" +
         (close ? "Connection: close\r\n" : "") + "\r\n";
}

std::string rpc_request(std::string_view body) {
  return "POST /rpc HTTP/1.1\r\nHost: v\r\nConnection: close\r\nContent-Type: "
         "application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Hands errors back as text and does not fail the test itself, so that a caller may also retry.
// The client is destroyed on return, which closes its connection on this side.
std::expected<RawResponse, std::string> round_trip(const ViewerProcess& viewer,
                                                   const std::string& request,
                                                   std::chrono::milliseconds limit = 20s) {
  auto client = RawUnixClient::connect(viewer.socket_path().string());
  if (!client) return std::unexpected(client.error());
  if (auto sent = client->send(request); !sent) return std::unexpected(sent.error());
  return client->read_response(limit);
}

// Each worker thread opens its event descriptors when it serves its first connection;
// connections go round-robin, so this many fresh ones reach every worker.
void reach_every_worker(const ViewerProcess& viewer) {
  // With 8 hardware threads this makes 18 connections, one after another. If the thread count is
  // unknown, the call returns 0 and two connections remain.
  for (unsigned i = 0; i < 2 * std::thread::hardware_concurrency() + 2; ++i) {
    auto health = round_trip(viewer, get_request("/health"));
    // A failed ASSERT leaves just this helper. The failure is recorded, but the calling test goes
    // on.
    ASSERT_TRUE(health) << health.error();
  }
}

// The viewer keeps serving: a fresh connection gets its /health answer.
void expect_still_serving(const ViewerProcess& viewer) {
  auto health = round_trip(viewer, get_request("/health"));
  ASSERT_TRUE(health) << health.error();
  EXPECT_EQ(health->status, 200);
}

// The viewer is not started in a SetUp, because the tests first decide on its environment, its
// descriptor limit and whether a books server exists. Each test must call start_viewer itself
// before it connects.
class ViewerUnderFault : public ::testing::Test {
 protected:
  void start_viewer(ViewerProcess::Env env = {}) {
    viewer.start({"serve", "--socket", books_socket.string()}, env);
    ASSERT_TRUE(viewer.wait_for_socket()) << viewer.stderr_text();
  }

  ViewerProcess viewer;
  // Initialised from viewer, so it must stay declared after it: members are built in the order of
  // declaration.
  std::filesystem::path books_socket = viewer.home() / "books.sock";
};

// --- load ------------------------------------------------------------------------

TEST_F(ViewerUnderFault, TwoThousandConnectionsWithPipelinedRequestsAreAllAnswered) {
  // Needs a limit of 3 × 2000 + 256 = 6256 descriptors; on a system that does not allow it, the
  // test is skipped and not failed.
  constexpr std::size_t connections = 2000;
  // Both ends of every client connection and of every upstream call live here or in
  // the viewer, which inherits this limit.
  if (raise_descriptor_limit(3 * connections + 256) < 3 * connections + 256)
    GTEST_SKIP() << "the descriptor limit is too low for " << connections << " connections";
  FakeBooksServer books(books_socket);
  start_viewer();

  // Just the last of the four requests asks for the connection to be closed. An earlier one doing
  // so would cut off the requests behind it.
  const std::string pipelined = get_request("/health", false) + get_request("/api/load", false) +
                                get_request("/no/such/path", false) + get_request("/openrpc.json");
  std::vector<RawUnixClient> clients;
  clients.reserve(connections);
  for (std::size_t i = 0; i < connections; ++i) {
    auto client = RawUnixClient::connect(viewer.socket_path().string());
    ASSERT_TRUE(client) << "connection " << i << ": " << client.error();
    clients.push_back(std::move(*client));
  }
  // Sending starts only after all connections are open, so that the viewer really holds 2000 of
  // them at once.
  for (auto& client : clients) ASSERT_TRUE(client.send(pipelined));

  std::size_t answered = 0;
  for (std::size_t i = 0; i < connections; ++i) {
    // The clients are read one after another, so the answers for later ones have to wait in their
    // connections meanwhile.
    auto responses = clients[i].read_responses(4, 60s);
    ASSERT_TRUE(responses) << "connection " << i << ": " << responses.error();
    ASSERT_EQ(responses->size(), 4u);
    EXPECT_EQ((*responses)[0].status, 200);
    // This request goes through to the books server; the other three are answered by the viewer.
    EXPECT_EQ((*responses)[1].status, 200) << (*responses)[1].body;
    EXPECT_EQ((*responses)[2].status, 404);
    EXPECT_EQ((*responses)[3].status, 200);
    // After the fourth answer the stream must end, as the last request asked for.
    EXPECT_TRUE(clients[i].read_until_close(10s))
        << "connection " << i << " stayed open after close";
    answered += responses->size();
  }
  EXPECT_EQ(answered, 4 * connections);
  // One of the four requests on each connection goes upstream, which makes 2000 calls in all.
  EXPECT_TRUE(books.wait_for_requests(connections));
  EXPECT_TRUE(viewer.running());
}

// --- a books server that is down or misbehaves -------------------------------------

struct BooksFault {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::optional<ScriptedAnswer> answer;  // nullopt: no books server at all
  // The status for the pass-through route. The /rpc answer has no such field, as its status is 200
  // in each case.
  unsigned api_status;
  std::string_view api_body_start;     // what the pass-through answer's body starts with
  std::string_view rpc_message_start;  // "": the call's answer is passed on unchanged
};

// Keeps the test's listed name readable instead of a dump of its bytes.
void PrintTo(const BooksFault& fault, std::ostream* out) {
  *out << fault.name;
}

// The slow server is the one case that must succeed. For closes_mid_body the two messages differ:
// the pass-through route reports the short read, while /rpc reports that the JSON text cut off in
// the middle cannot be parsed.
std::vector<BooksFault> books_faults() {
  ScriptedAnswer slow =
      ScriptedAnswer::json(R"({"jsonrpc":"2.0","id":1,"result":{"libraries":[]}})");
  // Long enough to make the viewer wait, and far below the 20 s that round_trip allows.
  slow.delay = 300ms;
  return {
      {"down", std::nullopt, 502, "Connection failed: ", "Connection failed: "},
      {"slow", slow, 200, R"({"jsonrpc")", ""},
      {"garbage", ScriptedAnswer::raw_bytes("this is not HTTP\r\n\r\n"), 502,
       "Request failed: ", "Request failed: "},
      {"closes_mid_body",
       ScriptedAnswer::raw_bytes(
           "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n"
           R"({"jsonrpc":"2.0","id":1,"result":)"),
       502, "Failed to read the books server's answer: ", "Failed to parse server response"},
      {"closes_without_answer", ScriptedAnswer::close_without_answer(), 502,
       "Request failed: ", "Request failed: "},
  };
}

// Joins the fixture with the parameter, so the test body runs once for each entry of
// books_faults().
class BooksFaults : public ViewerUnderFault, public ::testing::WithParamInterface<BooksFault> {};

TEST_P(BooksFaults, EachRequestEndsAsSpecifiedAndTheViewerServesOn) {
  const BooksFault& fault = GetParam();
  // Stays empty for "down". No server is built then, so nothing listens at the socket path given
  // to the viewer.
  std::optional<FakeBooksServer> books;
  if (fault.answer) {
    books.emplace(books_socket);
    // Set as the default and not queued once, because the test makes several calls and each must
    // meet the same fault.
    books->set_default_answer(*fault.answer);
  }
  start_viewer();

  auto api = round_trip(viewer, get_request("/api/x"));
  ASSERT_TRUE(api) << api.error();
  EXPECT_EQ(api->status, fault.api_status) << api->body;
  EXPECT_TRUE(api->body.starts_with(fault.api_body_start)) << api->body;
  // Each text starts with the empty string, so an empty prefix would check nothing. It is taken to
  // mean an empty body.
  if (fault.api_body_start.empty()) {
    EXPECT_EQ(api->body, "");
  }

  auto rpc =
      round_trip(viewer, rpc_request(R"({"jsonrpc":"2.0","id":7,"method":"libraries.list"})"));
  ASSERT_TRUE(rpc) << rpc.error();
  EXPECT_EQ(rpc->status, 200);
  // With false, text that is not JSON gives a discarded value here and no exception.
  json answer = json::parse(rpc->body, nullptr, false);
  if (fault.rpc_message_start.empty()) {
    EXPECT_FALSE(answer.contains("error")) << rpc->body;
  } else {
    EXPECT_EQ(answer["error"]["code"], -32000) << rpc->body;
    EXPECT_TRUE(answer["error"]["message"].get<std::string>().starts_with(fault.rpc_message_start))
        << rpc->body;
    // The error object carries the id of the call, 7, even where the books server sent no usable
    // answer.
    EXPECT_EQ(answer["id"], 7);
  }

  auto home = round_trip(viewer, get_request("/"));
  ASSERT_TRUE(home) << home.error();
  EXPECT_EQ(home->status, 200);
  // The page is served with status 200 in each case. The slow server leads to the same text,
  // because its list of libraries is empty.
  EXPECT_TRUE(has(home->body, "No libraries loaded")) << home->body.substr(0, 400);

  expect_still_serving(viewer);
}

// Uses the name field for the last part of the test name, as in
// Books/BooksFaults.EachRequestEndsAsSpecifiedAndTheViewerServesOn/down.
INSTANTIATE_TEST_SUITE_P(Books, BooksFaults, ::testing::ValuesIn(books_faults()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerUnderFault, OthersAreServedWhileTheBooksServerIsSlow) {
  FakeBooksServer books(books_socket);
  ScriptedAnswer slow = ScriptedAnswer::json(R"({"slow":true})");
  slow.delay = 500ms;
  // Queued for one call: the first request to reach the books server takes it.
  books.push_answer(slow);
  start_viewer();

  auto waiting = RawUnixClient::connect(viewer.socket_path().string());
  ASSERT_TRUE(waiting) << waiting.error();
  ASSERT_TRUE(waiting->send(get_request("/api/slow")));
  // Makes sure the slow call is under way before the other client asks. Without this, /health
  // might be served before there was anything to wait for.
  ASSERT_TRUE(books.wait_for_requests(1));

  // Answered while the slow call is still pending: it comes back first.
  expect_still_serving(viewer);
  auto slow_answer = waiting->read_response(20s);
  ASSERT_TRUE(slow_answer) << slow_answer.error();
  EXPECT_EQ(slow_answer->status, 200);
  EXPECT_EQ(slow_answer->body, R"({"slow":true})");
}

TEST_F(ViewerUnderFault, AFiftyMebibyteAnswerIsPassedOnWholeWhileOthersAreServed) {
  FakeBooksServer books(books_socket);
  books.push_answer(ScriptedAnswer::with(200, {{"Content-Type", "application/octet-stream"}},
                                         std::string(fifty_mib, 'b')));
  start_viewer();

  auto big = RawUnixClient::connect(viewer.socket_path().string());
  ASSERT_TRUE(big) << big.error();
  ASSERT_TRUE(big->send(get_request("/api/big")));
  ASSERT_TRUE(books.wait_for_requests(1));
  // The big answer has not been read yet, so its transfer must not keep a second client waiting.
  expect_still_serving(viewer);

  auto answer = big->read_response(60s);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body.size(), fifty_mib);
  // The size alone would not show damaged content; this finds any byte that is not 'b'.
  EXPECT_EQ(answer->body.find_first_not_of('b'), std::string::npos);
  expect_still_serving(viewer);
}

// --- clients that leave early ------------------------------------------------------

TEST_F(ViewerUnderFault, ClientsLeavingMidRequestOrMidResponseGiveBackEveryDescriptor) {
  FakeBooksServer books(books_socket);
  start_viewer();
  // The baseline is taken once every kind of request below has been served whole.
  reach_every_worker(viewer);
  // Calls the pass-through route and /rpc once, so that whatever the viewer opens for them and
  // keeps is already in the baseline.
  ASSERT_TRUE(round_trip(viewer, get_request("/api/warm")));
  ASSERT_TRUE(round_trip(viewer, rpc_request(R"({"id":1,"method":"m"})")));
  const std::size_t baseline = settle_descriptors(viewer.pid(), 0, 0ms);

  // Switched after the baseline, so that the warm-up calls get the small default answer and not 50
  // MiB.
  books.set_default_answer(ScriptedAnswer::with(200, {}, std::string(fifty_mib, 'x')));
  // The bodies promise more than they send: 6 of 100 bytes and 70,000 of 5,000,000. The last entry
  // is a complete request whose answer is not read.
  const std::vector<std::pair<const char*, std::string>> partial_sends{
      {"half a request line", "GET /hea"},
      {"half a head", "GET /health HTTP/1.1\r\nHost: v\r\nAcc"},
      {"half a body",
       "POST /rpc HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
       "100\r\n\r\n{\"id\":"},
      {"half an upload",
       "PUT /api/upload HTTP/1.1\r\nContent-Length: 5000000\r\n\r\n" + std::string(70000, 'u')},
      {"the answer unread", get_request("/api/big", false)},
  };
  // Repeated so that a leak adds up: one descriptor lost in a single case would already put the
  // count three above the baseline.
  for (int round = 0; round < 3; ++round) {
    for (const auto& [what, bytes] : partial_sends) {
      SCOPED_TRACE(what);
      auto client = RawUnixClient::connect(viewer.socket_path().string());
      ASSERT_TRUE(client) << client.error();
      ASSERT_TRUE(client->send(bytes));
    }  // the client closes here, at once
  }
  // Leaving in the middle of a 50 MiB answer, after a part of it arrived.
  for (int i = 0; i < 3; ++i) {
    auto client = RawUnixClient::connect(viewer.socket_path().string());
    ASSERT_TRUE(client) << client.error();
    ASSERT_TRUE(client->send(get_request("/api/big")));
    // Waits for at least 1 MiB, which proves that the answer has begun. The check on the size
    // below proves that it has not ended.
    auto part = client->read_at_least(1 << 20, 30s);
    ASSERT_TRUE(part) << part.error();
    EXPECT_LT(part->size(), fifty_mib);
  }

  // At most the baseline, not equal to it: the viewer may hold fewer descriptors by now. Closing
  // takes a moment, so the count is given time to settle.
  EXPECT_LE(settle_descriptors(viewer.pid(), baseline), baseline)
      << describe_descriptors(viewer.pid());
  expect_still_serving(viewer);
  EXPECT_TRUE(viewer.running());
}

struct AbandonedCall {
  const char* name;
  std::string request;
  // The empty default lets most entries leave this out; the test then sends nothing more.
  std::string later = {};  // sent once the call has reached the books server
};

void PrintTo(const AbandonedCall& call, std::ostream* out) {
  *out << call.name;
}

// Runs one test for each kind of request that makes the viewer call the books server.
class AbandonedCalls : public ViewerUnderFault,
                       public ::testing::WithParamInterface<AbandonedCall> {};

TEST_P(AbandonedCalls, TheUpstreamConnectionClosesWhenTheClientLeaves) {
  FakeBooksServer books(books_socket);
  books.set_default_answer(ScriptedAnswer::hold_until_client_leaves());
  start_viewer();
  reach_every_worker(viewer);
  // Taken after each worker has been used but before any upstream call, so a connection to the
  // books server that is left open counts as a leak.
  const std::size_t baseline = open_descriptors(viewer.pid());

  for (std::size_t call = 1; call <= 3; ++call) {
    {
      auto client = RawUnixClient::connect(viewer.socket_path().string());
      ASSERT_TRUE(client) << client.error();
      ASSERT_TRUE(client->send(GetParam().request));
      // The server holds its answer, so from here on the call is pending until the client goes.
      ASSERT_TRUE(books.wait_for_requests(call));
      if (!GetParam().later.empty()) {
        ASSERT_TRUE(client->send(GetParam().later));
      }
      // The earlier calls are closed and this one is still open: at the third call the count is 2.
      // Without this check, a connection that closed too early would look like a success.
      EXPECT_EQ(books.connections_closed(), call - 1);
    }  // the client leaves while the call waits for its answer
    EXPECT_TRUE(books.wait_for_closed_connections(call, 10s))
        << "call " << call << " kept its upstream connection";
  }
  EXPECT_LE(settle_descriptors(viewer.pid(), baseline), baseline)
      << describe_descriptors(viewer.pid());
  expect_still_serving(viewer);
}

// In the last entry another request lies behind the held one, so the viewer has to notice the
// leaving although more bytes came first. Its first request does not ask for a close, since that
// would make the second meaningless.
INSTANTIATE_TEST_SUITE_P(
    Calls, AbandonedCalls,
    ::testing::Values(AbandonedCall{"pass_through", get_request("/api/held")},
                      AbandonedCall{"image", get_request("/img/a.png")},
                      AbandonedCall{"rpc", rpc_request(R"({"id":1,"method":"books.x"})")},
                      AbandonedCall{"home_page", get_request("/")},
                      // Its second call comes after the first was cancelled.
                      AbandonedCall{"page_of_two_calls", get_request("/book/b/pdf/viewer")},
                      AbandonedCall{"with_a_request_pipelined_behind",
                                    get_request("/api/held", false), get_request("/health")}),
    [](const auto& info) { return std::string(info.param.name); });

// --- running out of descriptors ----------------------------------------------------

TEST_F(ViewerUnderFault, AcceptErrorsAreSurvivedAndServingResumesOnceDescriptorsAreFree) {
  raise_descriptor_limit(1024);
  // The accept error is looked for in the viewer's output below, so its log level is set here.
  start_viewer({{"ARKO_LOG", "arko_books_viewer=debug"}});
  reach_every_worker(viewer);

  // The viewer may open a few more descriptors than it holds now, then accept fails.
  const std::size_t held = open_descriptors(viewer.pid());
  // If the viewer holds 40 descriptors, it may now go up to 46, which leaves room for about six
  // more.
  rlimit low{held + 6, held + 6};
  rlimit hard{};
  getrlimit(RLIMIT_NOFILE, &hard);
  // Just the soft limit is lowered. The hard limit is copied from this process, from which the
  // viewer inherited its own.
  low.rlim_max = hard.rlim_max;
  // prlimit changes the limit of the running viewer from outside, so it can start normally and be
  // squeezed afterwards.
  ASSERT_EQ(prlimit(viewer.pid(), RLIMIT_NOFILE, &low, nullptr), 0);

  std::vector<RawUnixClient> flood;
  // Far more clients than the free descriptors allow. Connecting still works for those not
  // accepted, because the kernel keeps them in the listen queue.
  for (int i = 0; i < 64; ++i) {
    auto client = RawUnixClient::connect(viewer.socket_path().string());
    ASSERT_TRUE(client) << client.error();
    // Without Connection: close, so that the accepted connections stay open and keep their
    // descriptors in use.
    ASSERT_TRUE(client->send(get_request("/health", false)));
    flood.push_back(std::move(*client));
  }
  ASSERT_TRUE(viewer.wait_for_stdout("Unix socket accept error: ")) << viewer.stdout_text();
  // Error 24 is EMFILE on Linux, "Too many open files": accept failed for the intended reason.
  EXPECT_TRUE(has(viewer.stdout_text(), "(os error 24)")) << viewer.stdout_text();
  EXPECT_TRUE(viewer.running());

  flood.clear();  // every descriptor the flood held comes free
  bool served = false;
  // Recovery may take a moment, so a failed attempt is tried again until 20 s have passed. Each
  // read is limited to 2 s, so that one stuck connection cannot use up the whole time.
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       !served && std::chrono::steady_clock::now() < deadline;) {
    auto health = round_trip(viewer, get_request("/health"), 2s);
    served = health && health->status == 200;
  }
  EXPECT_TRUE(served) << "no answer after the flood";
  EXPECT_TRUE(viewer.running());
}

}  // namespace
