// SupervisorClient and its transport against the scripted fake supervisor.

#include "tavik_sdk/supervisor_client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdlib>
#include <optional>

#include "tests/support/fake_supervisor.hpp"

namespace {

namespace asio = boost::asio;
using arko::openrpc::TransportError;
using support::FakeSupervisor;
using support::SupervisorAnswer;
using Kind = TransportError::Kind;
using namespace std::chrono_literals;

// Drives a coroutine to its end on a private io_context and hands back what it returned, so that a
// test body can stay ordinary blocking code. The dereference at the end relies on the task having
// finished with a value.
template <class T>
T run(asio::awaitable<T> task) {
  asio::io_context context;
  std::optional<T> out;
  // co_spawn gets the lambda itself and not the awaitable it returns, so asio keeps the closure,
  // and with it the captured references, alive while the coroutine runs.
  asio::co_spawn(
      context, [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(task)); },
      asio::detached);
  // Returns once the context has no work left, that is, after the coroutine and whatever it waits
  // on have ended.
  context.run();
  return std::move(*out);
}

// Gives up after `guard`, so that a call that never ends fails the test instead of
// hanging it.
template <class T>
std::optional<T> run_guarded(asio::awaitable<T> task, std::chrono::seconds guard = 20s) {
  asio::io_context context;
  std::optional<T> out;
  asio::co_spawn(
      context, [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(task)); },
      asio::detached);
  // Returns when the work runs out or when the guard has passed, whichever comes first. In the
  // second case `out` is still empty, so an empty outer optional means "did not end", while an
  // error of the call itself sits one level deeper, in the value.
  context.run_for(guard);
  return out;
}

// Gives each test its own directory and a fake supervisor listening inside it, so that tests
// running side by side don't share a socket path.
class SupervisorClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/arko-tavik-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The fake is an optional because it can only be built once the directory exists, and because
    // a test may replace it halfway through.
    fake_.emplace(dir_ / "tavik.sock");
  }
  void TearDown() override {
    // The fake goes first, as its socket lies in the directory that is removed next.
    fake_.reset();
    std::filesystem::remove_all(dir_);
  }

  tavik::SupervisorClient connect(
      std::chrono::milliseconds time_limit = arko::openrpc::call_time_limit) {
    auto client = run(tavik::connect_unix(fake_->socket_path().string(), time_limit));
    // ASSERT_TRUE would not compile here, since it returns without a value and this method returns
    // a client. The error text is only evaluated when the check fails.
    EXPECT_TRUE(client.has_value()) << client.error().display();
    return std::move(*client);
  }

  std::filesystem::path dir_;
  std::optional<FakeSupervisor> fake_;
};

// The directory exists but holds no such file, so connecting fails with ENOENT, which is the 2 in
// the expected text.
TEST_F(SupervisorClientTest, ConnectFailsWithoutASocket) {
  std::string path = (dir_ / "missing.sock").string();
  auto client = run(tavik::connect_unix(path));
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().kind, Kind::Connection);
  EXPECT_EQ(client.error().display(), "Connection error: Failed to connect to " + path +
                                          ": No such file or directory (os error 2)");
}

TEST_F(SupervisorClientTest, ConnectOpensOneSilentConnection) {
  // The returned client is dropped at once. The fake may notice the connection later than that,
  // hence the polling: up to 500 rounds of 10 ms, about 5 s.
  connect();
  for (int i = 0; i < 500 && fake_->silent_connections() == 0; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(fake_->silent_connections(), 1u);
  EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(SupervisorClientTest, RequestsCarryRisingIdsAndTheirHeaders) {
  fake_->on("service.start", SupervisorAnswer::result(R"({"ok":false})"));
  // The start answer is an object and this one an array whose first element stands for `ok`; the
  // client has to read both forms.
  fake_->on("service.stop", SupervisorAnswer::result(R"([true])"));
  auto client = connect();

  auto started = run(client.service_start("arko_books_viewer"));
  ASSERT_TRUE(started.has_value()) << started.error().display();
  EXPECT_FALSE(started->ok);
  auto status = run(client.service_status("arko_books_viewer"));  // unscripted: an error answer
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().display(), "RPC error -32601: Method not found");
  auto stopped = run(client.service_stop("arko_books_viewer"));
  ASSERT_TRUE(stopped.has_value()) << stopped.error().display();
  EXPECT_TRUE(stopped->ok);

  auto requests = fake_->requests();
  ASSERT_EQ(requests.size(), 3u);
  // The bodies are compared as text, so the order of the members counts as well as their values.
  // The refused status call used up id 2, which is why stop carries 3.
  EXPECT_EQ(requests[0].body,
            R"({"jsonrpc":"2.0","method":"service.start","params":["arko_books_viewer"],"id":1})");
  EXPECT_EQ(requests[1].body,
            R"({"jsonrpc":"2.0","method":"service.status","params":["arko_books_viewer"],"id":2})");
  EXPECT_EQ(requests[2].body,
            R"({"jsonrpc":"2.0","method":"service.stop","params":["arko_books_viewer"],"id":3})");
  for (const auto& request : requests) {
    EXPECT_EQ(request.request_line, "POST /rpc HTTP/1.1");
    EXPECT_EQ(request.header("host"), "localhost");
    EXPECT_EQ(request.header("content-type"), "application/json");
    // The length is counted in bytes of the body as the fake received it.
    EXPECT_EQ(request.header("content-length"), std::to_string(request.body.size()));
  }
}

TEST_F(SupervisorClientTest, IdsAreSpentByFailedCallsToo) {
  auto client = connect();
  // The fake stops answering, but the object stays because its socket path is still needed for the
  // expected message.
  fake_->shut_down();
  auto failed = run(client.service_start("a"));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, Kind::Connection);
  // Just the beginning is compared; what follows the colon is left open.
  EXPECT_TRUE(failed.error().display().starts_with("Connection error: Failed to connect to " +
                                                   fake_->socket_path().string() + ": "))
      << failed.error().display();

  // A supervisor back on the same path sees the next call with the next id.
  fake_.reset();
  // The same client object is used again, so it must reach the new fake through the path alone.
  // The call to the stopped fake took id 1, which leaves 2 for this one.
  fake_.emplace(dir_ / "tavik.sock");
  (void)run(client.service_start("a"));
  // The new fake starts with an empty record. Nothing is scripted on it, so the answer is ignored
  // and just the request is looked at.
  ASSERT_EQ(fake_->bodies().size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(fake_->bodies()[0])["id"], 2);
}

TEST_F(SupervisorClientTest, ACallWithoutAnswerEndsAtItsTimeLimit) {
  fake_->on("service.status", SupervisorAnswer::no_answer());
  // The limit of 1 s is far below the 20 s guard of run_guarded, so a call that ends in time was
  // ended by its own limit.
  auto client = connect(1s);
  testing::internal::CaptureStderr();
  auto status = run_guarded(client.service_status("n"));
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(status.has_value()) << "the call did not end";
  ASSERT_FALSE(status->has_value());
  EXPECT_EQ(status->error().kind, Kind::Transport);
  EXPECT_EQ(status->error().display(), "Transport error: No answer within 1 s");
  EXPECT_EQ(err, "");  // running out of time is no connection error
  // A timed-out call must also close its connection, or the supervisor would keep a peer that no
  // longer listens.
  EXPECT_TRUE(fake_->wait_for_client_closes(1));

  // The client stays usable: the abandoned call leaves nothing behind.
  fake_->on("service.status", SupervisorAnswer::result(R"({"name":"n","state":"up"})"));
  auto again = run_guarded(client.service_status("n"));
  ASSERT_TRUE(again.has_value()) << "the call did not end";
  ASSERT_TRUE(again->has_value()) << again->error().display();
  EXPECT_EQ((*again)->state, "up");
  // The request that timed out was recorded too, so the two calls make two requests.
  EXPECT_EQ(fake_->requests().size(), 2u);
}

// A limit of whole seconds is written in seconds and any other in milliseconds: 2000 ms gives "2
// s", while 1500 ms and 50 ms keep their unit. The transport on "/x" is only asked for its default
// limit, so no socket is needed there.
TEST(CallTimeLimit, IsThirtySecondsAndNamedInTheFailure) {
  EXPECT_EQ(arko::openrpc::call_time_limit, std::chrono::seconds(30));
  EXPECT_EQ(arko::openrpc::OpenRpcTransport("/x").time_limit(), std::chrono::seconds(30));
  const std::pair<std::chrono::milliseconds, const char*> cases[] = {
      {arko::openrpc::call_time_limit, "No answer within 30 s"},
      {2000ms, "No answer within 2 s"},
      {50ms, "No answer within 50 ms"},
      {1500ms, "No answer within 1500 ms"},
  };
  for (const auto& [limit, detail] : cases)
    EXPECT_EQ(arko::openrpc::no_answer_detail(limit), detail) << limit.count();
}

TEST_F(SupervisorClientTest, RecordsOfEveryMethod) {
  // A record sent as an array is read by position: "x" becomes the name and the third element the
  // warnings, with null allowed between them.
  fake_->on("service.set", SupervisorAnswer::result(R"(["x",null,["w1"]])"));
  // The member `extra` is unknown to the client and must be skipped without an error.
  fake_->on("service.status",
            SupervisorAnswer::result(R"({"name":"n","state":"running","pid":12,"extra":1})"));
  fake_->on("logs.get", SupervisorAnswer::result(R"({"logs":["a","b\u0001"]})"));
  auto client = connect();

  auto set = run(client.service_set(tavik::ServiceDefinition{}));
  ASSERT_TRUE(set.has_value()) << set.error().display();
  EXPECT_EQ(set->name, "x");
  EXPECT_EQ(set->warnings, std::vector<std::string>{"w1"});
  auto status = run(client.service_status("n"));
  ASSERT_TRUE(status.has_value()) << status.error().display();
  EXPECT_EQ(status->pid, 12);
  EXPECT_EQ(status->state, "running");
  // An absent first argument is left out of the params and not sent as null, so the request
  // carries [5].
  auto logs = run(client.logs_get(std::nullopt, 5));
  ASSERT_TRUE(logs.has_value()) << logs.error().display();
  EXPECT_EQ(logs->logs, (std::vector<std::string>{"a", "b\x01"}));

  auto requests = fake_->requests();
  ASSERT_EQ(requests.size(), 3u);
  // Compared as parsed JSON, so the order of members within the definition doesn't matter here.
  EXPECT_EQ(requests[0].params,
            nlohmann::json::parse("[" + tavik::to_json(tavik::ServiceDefinition{}).dump() + "]"));
  EXPECT_EQ(requests[2].body, R"({"jsonrpc":"2.0","method":"logs.get","params":[5],"id":3})");
}

// One scripted answer and the error text it must lead to. With `prefix_only` set, just the start
// of the text is compared, for messages whose tail comes from a lower layer.
struct BadAnswer {
  const char* name;
  SupervisorAnswer answer;
  std::string display;
  bool prefix_only = false;
};

TEST_F(SupervisorClientTest, BadAnswersEndInTheirError) {
  // The status is judged before the body, so the 500 is a transport error although its body is a
  // JSON-RPC error, while 204 counts as success and fails in the parser. Positions are exact: the
  // bad byte follows the six bytes {"a":" and so has index 6, and column 37 is the closing quote
  // of the second "result" key. A null result counts as absent, and a pid beyond 64 bits is read
  // as a floating point number.
  const BadAnswer cases[] = {
      {"500 with a JSON-RPC error",
       SupervisorAnswer::body_text(R"({"error":{"code":1,"message":"m"}})", 500),
       R"(Transport error: HTTP 500 Internal Server Error from /rpc: {"error":{"code":1,"message":"m"}})"},
      {"503 with bytes that are no UTF-8", SupervisorAnswer::body_text("a\xff", 503),
       "Transport error: HTTP 503 Service Unavailable from /rpc: a\xEF\xBF\xBD"},
      {"204 without body", SupervisorAnswer::body_text("", 204),
       "Deserialization error: Failed to parse response: EOF while parsing a value at line 1 "
       "column 0"},
      {"no UTF-8", SupervisorAnswer::body_text("{\"a\":\"\xc3\"}"),
       "Deserialization error: Response is not valid UTF-8: invalid utf-8 sequence of 1 bytes from "
       "index 6"},
      {"not JSON", SupervisorAnswer::body_text("hello"),
       "Deserialization error: Failed to parse response: ", true},
      {"repeated result",
       SupervisorAnswer::body_text(R"({"jsonrpc":"2.0","result":{},"result":{},"id":1})"),
       "Deserialization error: Failed to parse response: duplicate field `result` at line 1 column "
       "37"},
      {"neither member", SupervisorAnswer::body_text(R"({"jsonrpc":"2.0","result":null,"id":1})"),
       "Invalid response: Response contains neither result nor error"},
      {"result of the wrong shape", SupervisorAnswer::result(R"("x")"),
       "Deserialization error: Failed to deserialize result: invalid type: string \"x\", expected "
       "struct "
       "ServiceStatusOutput"},
      {"pid too large",
       SupervisorAnswer::result(R"({"name":"n","state":"s","pid":99999999999999999999})"),
       "Deserialization error: Failed to deserialize result: invalid type: floating point `1e20`, "
       "expected i64"},
      {"closed without answer", SupervisorAnswer::raw_bytes(""),
       "Transport error: Request failed: ", true},
      {"cut body",
       SupervisorAnswer::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"js"),
       "Transport error: Failed to read response body: ", true},
  };
  for (const auto& c : cases) {
    // Scripting the method again replaces the previous case's answer. The new client starts
    // counting at id 1, the id that the hand-written bodies carry.
    fake_->on("service.status", c.answer);
    auto client = connect();
    auto status = run(client.service_status("n"));
    ASSERT_FALSE(status.has_value()) << c.name;
    if (c.prefix_only)
      EXPECT_TRUE(status.error().display().starts_with(c.display))
          << c.name << ": " << status.error().display();
    else
      EXPECT_EQ(status.error().display(), c.display) << c.name;
  }
}

}  // namespace
