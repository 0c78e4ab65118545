// start, stop, status, logs and run of the real binary against the fake supervisor.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "tests/support/fake_supervisor.hpp"
#include "tests/support/viewer_process.hpp"

namespace {

using support::FakeSupervisor;
using support::SupervisorAnswer;
using support::ViewerProcess;
using namespace std::chrono_literals;

// Runs each command as a real process and compares its exit status, its output and the requests it
// sent to a scripted supervisor. Answers are registered by method name before the process starts,
// and TAVIK_SOCKET normally points the process at the fake. Commands that end by themselves go
// through run_viewer, or through a new process per table row. The run command streams until
// Ctrl-C, so its tests start it, wait until it is ready for the signal and then send it. Texts are
// compared exactly where the expected wording is fixed, so spacing, member order and line ends
// count.
const std::string service = "arko_books_viewer";

struct Outcome {
  // Stays -1 when the process timed out or was killed by a signal, so it cannot be mistaken for
  // the expected 0 or 1.
  int code = -1;
  std::string out;
  std::string err;
};

// Gives the exact text of the registration call, so member order and spacing are part of the
// check. The path is inserted without JSON escaping and must contain no quote or backslash. The id
// is 1 because this is the first call of the process.
std::string definition_body(const std::string& exec) {
  return R"({"jsonrpc":"2.0","method":"service.set","params":[{"service":{"name":"arko_books_viewer","exec":")" +
         exec +
         R"(","dir":null,"oneshot":false,"env":{},"status":"start","class":"user","critical":false,)"
         R"("ports":[],"kill_others":false,"process_filters":[]},"dependencies":{"after":[],"requires":[],)"
         R"("wants":[],"conflicts":[]},"lifecycle":{"restart":"on-failure","restart_delay_ms":1000,)"
         R"("restart_delay_max_ms":300000,"max_restarts":10,"stability_period_ms":30000,)"
         R"("start_timeout_ms":30000,"stop_timeout_ms":10000,"stop_signal":"SIGTERM"},"health":null,)"
         R"("logging":{"buffer_lines":1000,"file":null,"forward":null}}],"id":1})";
}

// SIGINT is caught once the watcher of `run` has asked for it.
bool catches_sigint(pid_t pid) {
  // If the process is already gone, the file cannot be opened, the loop reads nothing and the
  // answer is false.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  // SigCgt is a hexadecimal mask in which bit n - 1 stands for signal n. SIGINT is 2, so the mask
  // is shifted right by one: a mask of 2 gives 1, a mask of 4 gives 0.
  while (std::getline(in, line))
    if (line.starts_with("SigCgt:"))
      return (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1)) & 1;
  return false;
}

bool wait_until_catching_sigint(pid_t pid) {
  // Waits about ten seconds at most: 1000 rounds of 10 ms.
  for (int i = 0; i < 1000; ++i) {
    if (catches_sigint(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class LifecycleCommands : public ::testing::Test {
 protected:
  LifecycleCommands() : fake_(std::make_unique<FakeSupervisor>(viewer_.home() / "tavik.sock")) {}

  // Builds the environment that leads a viewer to the fixture's fake. Tests with their own fake
  // pass its path instead.
  ViewerProcess::Env env() const { return {{"TAVIK_SOCKET", fake_path()}}; }
  std::string fake_path() const { return (viewer_.home() / "tavik.sock").string(); }

  // Waits for the process to end before reading its output, so both texts are complete. It suits
  // commands that stop by themselves; run, once streaming, would use up the whole wait.
  Outcome run_viewer(const std::vector<std::string>& args, const ViewerProcess::Env& env) {
    viewer_.start(args, env);
    auto status = viewer_.wait_exit(20s);
    Outcome outcome;
    // A timeout or a signal leaves the code at -1.
    if (status && status->exited) outcome.code = status->code;
    outcome.out = viewer_.stdout_text();
    outcome.err = viewer_.stderr_text();
    return outcome;
  }
  Outcome run_viewer(const std::vector<std::string>& args) { return run_viewer(args, env()); }

  // Must stay declared before fake_: members are initialised in this order, and the fake's socket
  // path is taken from this object's home directory.
  ViewerProcess viewer_;
  std::unique_ptr<FakeSupervisor> fake_;
};

TEST_F(LifecycleCommands, StartRegistersTheViewerAndStartsIt) {
  // The answer carries a warning, yet the command must print nothing about it: standard error is
  // expected to be empty below.
  fake_->on("service.set",
            SupervisorAnswer::result(R"({"name":"arko_books_viewer","warnings":["careful"]})"));
  // An ok of false still counts as started; success means that the call was answered without an
  // error.
  fake_->on("service.start", SupervisorAnswer::result(R"({"ok":false})"));
  auto outcome = run_viewer({"start"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "Service 'arko_books_viewer' started via tavik\n");
  EXPECT_EQ(outcome.err, "");

  // The viewer registers its own binary with the serve command. Symbolic links are resolved here
  // so that the text equals the path it reports.
  auto exec = std::filesystem::canonical(ARKO_VIEWER_BINARY).string() + " serve";
  auto bodies = fake_->bodies();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], definition_body(exec));
  // Ids count up within one process, so the second call has id 2.
  EXPECT_EQ(bodies[1],
            R"({"jsonrpc":"2.0","method":"service.start","params":["arko_books_viewer"],"id":2})");
  EXPECT_EQ(fake_->silent_connections(), 1u);
}

struct Failing {
  std::vector<std::string> args;
  // The method the fake answers with the failure. For start this is the first of its two calls, so
  // the second needs no answer.
  std::string method;
  SupervisorAnswer answer;
  std::string error;  // the whole standard error
};

TEST_F(LifecycleCommands, FailuresEndWithTheErrorLineAndStatus1) {
  // Each command meets a different kind of failure: an error object, an HTTP error status, a
  // result of the wrong type and a list element of the wrong type. The messages keep the same
  // order of parts: what the command was doing, the kind of error, then the detail.
  const Failing cases[] = {
      {{"start"},
       "service.set",
       SupervisorAnswer::error(-32000, "nope"),
       "Error: Failed to register service: RPC error -32000: nope\n"},
      {{"stop"},
       "service.stop",
       SupervisorAnswer::body_text("boom", 500),
       "Error: Failed to stop service: Transport error: HTTP 500 Internal Server Error from /rpc: "
       "boom\n"},
      {{"status"},
       "service.status",
       SupervisorAnswer::result(R"("x")"),
       "Error: Failed to get status: Deserialization error: Failed to deserialize result: invalid "
       "type: string "
       "\"x\", expected struct ServiceStatusOutput\n"},
      {{"logs"},
       "logs.get",
       SupervisorAnswer::result(R"({"logs":[1]})"),
       "Error: Failed to get logs: Deserialization error: Failed to deserialize result: invalid "
       "type: integer "
       "`1`, expected a string\n"},
  };
  for (const auto& c : cases) {
    // Each case gets a viewer and a fake of its own, so no answer or output carries over.
    ViewerProcess viewer;
    FakeSupervisor fake(viewer.home() / "tavik.sock");
    fake.on(c.method, c.answer);
    // Points at this case's fake; env() would lead to the fixture's one, which has no answers
    // here.
    viewer.start(c.args, {{"TAVIK_SOCKET", fake.socket_path().string()}});
    auto status = viewer.wait_exit(20s);
    ASSERT_TRUE(status && status->exited) << c.method;
    EXPECT_EQ(status->code, 1) << c.method;
    EXPECT_EQ(viewer.stdout_text(), "") << c.method;
    EXPECT_EQ(viewer.stderr_text(), c.error);
  }
}

TEST_F(LifecycleCommands, StartStopsAtAFailedStart) {
  // A result given as an array is accepted as well, with its items taken as the fields in order,
  // so registration succeeds and the failure comes from the second call.
  fake_->on("service.set", SupervisorAnswer::result(R"(["arko_books_viewer",null,null])"));
  fake_->on("service.start", SupervisorAnswer::body_text("{}", 404));
  auto outcome = run_viewer({"start"});
  EXPECT_EQ(outcome.code, 1);
  // The success line depends on both calls, so a completed registration alone prints nothing.
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "Error: Failed to start service: Transport error: HTTP 404 Not Found from /rpc: {}\n");
}

TEST_F(LifecycleCommands, StopPrintsItsLineWhateverOkSays) {
  fake_->on("service.stop", SupervisorAnswer::result(R"({"ok":false})"));
  auto outcome = run_viewer({"stop"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "Service 'arko_books_viewer' stopped\n");
  // Comparing the full list also shows that stop makes a single call.
  EXPECT_EQ(
      fake_->bodies(),
      std::vector<std::string>{
          R"({"jsonrpc":"2.0","method":"service.stop","params":["arko_books_viewer"],"id":1})"});
}

TEST_F(LifecycleCommands, UnreachableSupervisorNamesThePathTwice) {
  // After this the socket path no longer exists, which is where the "No such file or directory"
  // text comes from.
  fake_->shut_down();
  auto path = fake_path();
  // All five commands share the connection step, so run and start must fail with the same text as
  // the others.
  for (const char* command : {"start", "stop", "status", "logs", "run"}) {
    ViewerProcess viewer;
    viewer.start({command}, env());
    auto status = viewer.wait_exit(20s);
    ASSERT_TRUE(status && status->exited) << command;
    EXPECT_EQ(status->code, 1) << command;
    EXPECT_EQ(viewer.stdout_text(), "") << command;
    // The path appears once in the command's own message and once in the connection error inside
    // it.
    EXPECT_EQ(viewer.stderr_text(), "Error: Failed to connect to tavik at " + path +
                                        ": Connection error: Failed to connect to " + path +
                                        ": No such file or directory (os error 2)\n")
        << command;
  }
}

TEST_F(LifecycleCommands, EmptySocketVariableIsUsedAsIs) {
  // A variable that is set but empty does not fall back to the path under HOME. Both places in the
  // message where the path belongs are therefore blank.
  auto outcome = run_viewer({"status"}, {{"TAVIK_SOCKET", ""}});
  EXPECT_EQ(outcome.code, 1);
  // Only the start is compared, which leaves open the system's own error text after it.
  EXPECT_TRUE(outcome.err.starts_with(
      "Error: Failed to connect to tavik at : Connection error: Failed to connect to : "))
      << outcome.err;
}

TEST_F(LifecycleCommands, SocketUnderHomeWithoutAUsableVariable) {
  // The directory has to exist before the fake can create its socket in it.
  std::filesystem::create_directories(viewer_.home() / "arko/var/sockets");
  FakeSupervisor home_fake(viewer_.home() / "arko/var/sockets/tavik_server.sock");
  home_fake.on("service.status",
               SupervisorAnswer::result(R"({"name":"arko_books_viewer","state":"stopped"})"));
  // The first value leaves the variable unset; the second contains the byte 0xFF, which is not
  // valid UTF-8. Both must lead to the path under HOME.
  const std::optional<std::string> variables[] = {std::nullopt, std::string("/elsewhere\xff.sock")};
  for (const auto& variable : variables) {
    ViewerProcess viewer;
    // HOME is the fixture's home, where the fake listens, not the home of the viewer started in
    // this loop.
    auto env = ViewerProcess::Env{{"TAVIK_SOCKET", variable}, {"HOME", viewer_.home().string()}};
    viewer.start({"status"}, env);
    auto status = viewer.wait_exit(20s);
    ASSERT_TRUE(status && status->exited);
    EXPECT_EQ(status->code, 0) << viewer.stderr_text();
    // Fields that the answer lacks, such as pid, are left out of the printed record.
    EXPECT_EQ(viewer.stdout_text(),
              "Service: arko_books_viewer\nStatus:  {\n  \"name\": \"arko_books_viewer\",\n  "
              "\"state\": \"stopped\"\n}\n");
  }
  // One call per loop round proves that both runs found this socket.
  EXPECT_EQ(home_fake.count("service.status"), 2u);
}

TEST_F(LifecycleCommands, StatusShowsTheDecodedRecord) {
  // The answer mixes in a different name, a null error and an unknown member x to show what is
  // kept when the record is decoded.
  fake_->on(
      "service.status",
      SupervisorAnswer::result(
          R"({"state":"running","pid":42,"name":"other","exit_code":-1,"error":null,"x":1})"));
  auto outcome = run_viewer({"status"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  // The heading has the fixed service name, while the record shows the name received. The null
  // error and the unknown x are gone, and the remaining members are sorted.
  EXPECT_EQ(outcome.out,
            "Service: arko_books_viewer\nStatus:  {\n  \"exit_code\": -1,\n  \"name\": "
            "\"other\",\n  \"pid\": 42,\n"
            "  \"state\": \"running\"\n}\n");
}

TEST_F(LifecycleCommands, LogsAreWrittenExactlyAsReceived) {
  fake_->on("logs.get", SupervisorAnswer::result(
                            R"({"logs":["plain","a\tb\u001b[0m","two\nlines","\u00e9\r"]})"));
  auto outcome = run_viewer({"logs"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  // JSON escapes are decoded, and control characters and line breaks inside an entry go out
  // untouched. One newline follows each entry, so the last one ends in a carriage return and a
  // newline.
  EXPECT_EQ(outcome.out, "plain\na\tb\x1b[0m\ntwo\nlines\n\xc3\xa9\r\n");
  // Without an option the command asks for 100 lines.
  EXPECT_EQ(fake_->requests().at(0).params, nlohmann::json::parse(R"(["arko_books_viewer",100])"));
}

TEST_F(LifecycleCommands, AnAnswerOnAConnectionLeftOpenEndsTheCommand) {
  auto answer = SupervisorAnswer::result(R"({"logs":["only"]})");
  // The command has to finish once the answer is complete and must not wait for the supervisor to
  // close the connection.
  answer.keep_open = true;
  fake_->on("logs.get", answer);
  auto outcome = run_viewer({"logs"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "only\n");
}

TEST_F(LifecycleCommands, LineCountsArePassedUnchanged) {
  fake_->on("logs.get", SupervisorAnswer::result(R"({"logs":[]})"));
  // Zero, a negative count and the largest signed 64-bit number must all reach the supervisor as
  // given. The three spellings of the option must be equivalent.
  const std::pair<std::vector<std::string>, long long> cases[] = {
      {{"logs", "-n0"}, 0},
      {{"logs", "--lines=-5"}, -5},
      {{"logs", "--lines", "9223372036854775807"}, 9223372036854775807},
  };
  std::size_t seen = 0;
  for (const auto& [args, lines] : cases) {
    ViewerProcess viewer;
    viewer.start(args, env());
    auto status = viewer.wait_exit(20s);
    ASSERT_TRUE(status && status->exited);
    EXPECT_EQ(status->code, 0) << viewer.stderr_text();
    // An empty list prints nothing at all, not even a blank line.
    EXPECT_EQ(viewer.stdout_text(), "");
    auto requests = fake_->requests();
    // The fixture's fake serves all rounds, so its total must grow by exactly one per command.
    ASSERT_EQ(requests.size(), ++seen);
    EXPECT_EQ(requests.back().params, nlohmann::json::array({service, lines}));
  }
}

struct BadAnswer {
  const char* name;
  SupervisorAnswer answer;
  std::string error;         // after "Error: Failed to get logs: "
  bool prefix_only = false;  // positions of syntax errors are the JSON reader's
};

// Goes from the outside of an answer inwards: HTTP status, UTF-8, JSON syntax, the response
// envelope, then the result. Each answer breaks at one of these layers, and the message shows
// which.
TEST_F(LifecycleCommands, EveryBadAnswerEndsInItsErrorText) {
  // The columns count bytes from 1. In "trailing data" the valid object is 45 bytes long, so the
  // stray x is at column 46; without the id the object ends at column 38. The UTF-8 index counts
  // from 0: nine bytes precede the broken sequence, so it is 9. An invalid byte in an HTTP error
  // body is replaced by U+FFFD, whereas in a successful answer it is an error. 1e400 exceeds the
  // range of a double.
  const BadAnswer cases[] = {
      {"status 503", SupervisorAnswer::body_text("down\xff", 503),
       "Transport error: HTTP 503 Service Unavailable from /rpc: down\xEF\xBF\xBD"},
      {"no UTF-8", SupervisorAnswer::body_text("{\"logs\":\"\xf0\x9f\"}"),
       "Deserialization error: Response is not valid UTF-8: invalid utf-8 sequence of 2 bytes from "
       "index 9"},
      {"no JSON", SupervisorAnswer::body_text("{\"jsonrpc\""),
       "Deserialization error: Failed to parse response: EOF while parsing an object at line 1 "
       "column ",
       true},
      {"trailing data",
       SupervisorAnswer::body_text(R"({"jsonrpc":"2.0","result":{"logs":[]},"id":1}x)"),
       "Deserialization error: Failed to parse response: trailing characters at line 1 column 46"},
      {"missing id", SupervisorAnswer::body_text(R"({"jsonrpc":"2.0","result":{"logs":[]}})"),
       "Deserialization error: Failed to parse response: missing field `id` at line 1 column 38"},
      {"repeated id",
       SupervisorAnswer::body_text(R"({"jsonrpc":"2.0","id":1,"result":{"logs":[]},"id":1})"),
       "Deserialization error: Failed to parse response: duplicate field `id` at line 1 column 49"},
      {"short array", SupervisorAnswer::body_text(R"(["2.0",{"logs":[]},null])"),
       "Deserialization error: Failed to parse response: invalid length 3, expected struct "
       "JsonRpcResponse with 4 "
       "elements at line 1 column 24"},
      {"long result array", SupervisorAnswer::result(R"([["a"],1])"),
       "Deserialization error: Failed to deserialize result: invalid length 2, expected fewer "
       "elements in array"},
      {"wrong type", SupervisorAnswer::result(R"({"logs":"a"})"),
       "Deserialization error: Failed to deserialize result: invalid type: string \"a\", expected "
       "a sequence"},
      {"missing logs", SupervisorAnswer::result(R"({})"),
       "Deserialization error: Failed to deserialize result: missing field `logs`"},
      {"huge id",
       SupervisorAnswer::body_text(R"({"jsonrpc":"2.0","result":{"logs":[]},"id":1e400})"),
       "Deserialization error: Failed to parse response: number out of range at line 1 column ",
       true},
      {"error answer",
       SupervisorAnswer::body_text(
           R"({"jsonrpc":"2.0","error":{"code":7,"message":"m","data":[1]},"id":1})"),
       "RPC error 7: m (data: [1])"},
      {"neither", SupervisorAnswer::body_text(R"({"jsonrpc":"2.0","id":1})"),
       "Invalid response: Response contains neither result nor error"},
  };
  for (const auto& c : cases) {
    ViewerProcess viewer;
    // Declared after the viewer because it needs that viewer's home directory for its socket.
    FakeSupervisor fake(viewer.home() / "tavik.sock");
    fake.on("logs.get", c.answer);
    viewer.start({"logs"}, {{"TAVIK_SOCKET", fake.socket_path().string()}});
    auto status = viewer.wait_exit(20s);
    ASSERT_TRUE(status && status->exited) << c.name;
    EXPECT_EQ(status->code, 1) << c.name;
    EXPECT_EQ(viewer.stdout_text(), "") << c.name;
    auto err = viewer.stderr_text();
    // With prefix_only the text after "column " is left open; otherwise the whole line and its
    // newline must match, so extra output fails as well.
    if (c.prefix_only)
      EXPECT_TRUE(err.starts_with("Error: Failed to get logs: " + c.error))
          << c.name << ": " << err;
    else
      EXPECT_EQ(err, "Error: Failed to get logs: " + c.error + "\n") << c.name;
  }
}

TEST_F(LifecycleCommands, ABrokenConnectionIsAlsoToldByTheTransport) {
  // These bytes are no HTTP response, so the failure arises while reading the head and not in
  // decoding a result.
  fake_->on("logs.get", SupervisorAnswer::raw_bytes("garbage\r\n\r\n"));
  auto outcome = run_viewer({"logs"});
  EXPECT_EQ(outcome.code, 1);
  // Two messages are expected, one from the transport and one from the command. They are searched
  // for separately, since the detail after each is not fixed.
  EXPECT_NE(outcome.err.find("OpenRPC transport: connection error: "), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("Error: Failed to get logs: Transport error: Request failed: "),
            std::string::npos)
      << outcome.err;
}

class RunCommand : public LifecycleCommands {
 protected:
  // Call this before starting the process. The answers cover all stages of run: register, start,
  // fetch logs repeatedly, and stop on Ctrl-C.
  void script() {
    fake_->on("service.set", SupervisorAnswer::result(R"({"name":"arko_books_viewer"})"));
    fake_->on("service.start", SupervisorAnswer::result(R"({"ok":true})"));
    fake_->on("logs.get", SupervisorAnswer::result(R"({"logs":["one","two"]})"));
    fake_->on("service.stop", SupervisorAnswer::result(R"({"ok":true})"));
  }
  // The first log fetch has arrived and the watcher catches Ctrl-C.
  pid_t wait_streaming() {
    // Waits for about ten seconds at most until the first log fetch shows that the start-up calls
    // are done.
    for (int i = 0; i < 1000 && fake_->count("logs.get") == 0; ++i)
      std::this_thread::sleep_for(10ms);
    auto requests = fake_->requests();
    EXPECT_FALSE(requests.empty());
    // Returns early because back() on an empty list is undefined behaviour.
    if (requests.empty()) return 0;
    // The process id is the one recorded by the fake for the sender of the request.
    pid_t pid = requests.back().peer_pid;
    // A SIGINT sent before the handler is installed would kill the process by its default action,
    // and no exit status would follow.
    EXPECT_TRUE(wait_until_catching_sigint(pid));
    return pid;
  }
};

TEST_F(RunCommand, StreamsTheLastLinesUntilCtrlC) {
  script();
  // Started directly, because run_viewer would wait for an exit that comes only after the signal.
  viewer_.start({"run"}, env());
  wait_streaming();
  const std::string head =
      "Service 'arko_books_viewer' started via tavik\nStreaming logs (Ctrl-C to stop)...\n";
  // Each fetch prints all the lines it received, so the same two lines appear again on the second
  // round. Seeing them twice proves that fetching goes on.
  ASSERT_TRUE(viewer_.wait_for_stdout(head + "one\ntwo\none\ntwo\n", 20s)) << viewer_.stdout_text();

  viewer_.send_signal(SIGINT);
  auto status = viewer_.wait_exit(20s);
  ASSERT_TRUE(status && status->exited) << viewer_.stderr_text();
  EXPECT_EQ(status->code, 0);
  auto out = viewer_.stdout_text();
  EXPECT_TRUE(out.starts_with(head)) << out;
  // Only the start and the end are fixed, because the number of fetches before the signal depends
  // on timing.
  EXPECT_TRUE(out.ends_with("\nStopped.\n")) << out;
  EXPECT_EQ(viewer_.stderr_text(), "");

  EXPECT_EQ(fake_->count("service.stop"), 1u);
  // Each repeated fetch must ask for the same 20 lines, not the 100 that the logs command uses by
  // default.
  for (const auto& request : fake_->requests()) {
    if (request.method == "logs.get") {
      EXPECT_EQ(request.params, nlohmann::json::array({service, 20}));
    }
    if (request.method == "service.stop") {
      EXPECT_EQ(request.params, nlohmann::json::array({service}));
    }
  }
}

TEST_F(RunCommand, CtrlCEndsWithStatus0WhenTheSupervisorIsDown) {
  script();
  viewer_.start({"run"}, env());
  wait_streaming();
  // The supervisor goes away only after streaming has begun, so start-up succeeded and both later
  // fetches and the stop call can fail.
  fake_->shut_down();

  viewer_.send_signal(SIGINT);
  auto status = viewer_.wait_exit(20s);
  ASSERT_TRUE(status && status->exited) << viewer_.stderr_text();
  // Failing to stop the service does not change the exit status once the user has pressed Ctrl-C.
  EXPECT_EQ(status->code, 0);
  EXPECT_TRUE(viewer_.stdout_text().ends_with("\nStopped.\n")) << viewer_.stdout_text();
  // The fake's records stay readable after it has shut down; no stop call could reach it.
  EXPECT_EQ(fake_->count("service.stop"), 0u);
}

TEST_F(RunCommand, FailedRegistrationPrintsNothingButTheError) {
  // The answer is valid JSON but lacks the required name, so registration fails while decoding the
  // result. No other method is scripted, since run must not go further.
  fake_->on("service.set", SupervisorAnswer::result(R"({"path":"x"})"));
  auto outcome = run_viewer({"run"});
  EXPECT_EQ(outcome.code, 1);
  // Neither the "started" line nor the streaming notice may appear before registration has
  // succeeded.
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "Error: Failed to register service: Deserialization error: Failed to deserialize "
            "result: missing field "
            "`name`\n");
}

}  // namespace
