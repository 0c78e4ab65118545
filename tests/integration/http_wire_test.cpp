// The viewer's HTTP/1 behaviour on the wire, with raw bytes over its socket.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_process.hpp"

namespace {

using namespace std::chrono_literals;

using support::RawUnixClient;
using support::ViewerProcess;

// Runs a viewer whose books server does not exist. That is enough here, because the tests use
// routes the viewer answers by itself.
class Wire : public ::testing::Test {
 protected:
  void SetUp() override {
    viewer.start({"serve", "--socket", (viewer.home() / "no-books.sock").string()});
    // Connecting before the socket is there would fail. A fatal failure in SetUp also keeps the
    // test body from running.
    ASSERT_TRUE(viewer.wait_for_socket()) << viewer.stderr_text();
  }

  RawUnixClient connect() {
    auto client = RawUnixClient::connect(viewer.socket_path().string());
    EXPECT_TRUE(client) << client.error();
    return std::move(*client);
  }

  // Sends bytes on a new connection and reads until the viewer closes it.
  std::string exchange_until_close(std::string_view bytes) {
    RawUnixClient client = connect();
    EXPECT_TRUE(client.send(bytes));
    // The client object lives until the return, so the end of the stream has to come from the
    // viewer. Use this only for requests after which the viewer closes by itself.
    auto all = client.read_until_close();
    EXPECT_TRUE(all) << all.error();
    // After a failed read the empty string makes the caller's check on the status line fail as
    // well.
    return all.value_or("");
  }

  ViewerProcess viewer;
};

TEST_F(Wire, HeaderNamesGoOutInLowerCaseWithADate) {
  RawUnixClient client = connect();
  ASSERT_TRUE(client.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto response = client.read_response();
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  // This text is 63 bytes long, which is the content length expected below. A longer version
  // number changes both.
  EXPECT_EQ(response->body, R"({"service":"arko_books_viewer","status":"ok","version":"0.1.0"})");
  // Whole raw lines are compared, so that the case of the names and the single space after the
  // colon count. The CRLF added to the head lets its last line match too.
  for (std::string_view line :
       {"content-type: application/json\r\n", "content-length: 63\r\n",
        "access-control-allow-origin: *\r\n",
        "vary: origin, access-control-request-method, access-control-request-headers\r\n"})
    EXPECT_NE((response->head + "\r\n").find(line), std::string::npos) << line << "\n"
                                                                       << response->head;
  EXPECT_TRUE(response->header("date"));
  EXPECT_EQ(response->head.find("Content-"), std::string::npos);
}

TEST_F(Wire, PipelinedRequestsAreAnsweredInOrderOnOneConnection) {
  RawUnixClient client = connect();
  // The POST is refused, but its three body bytes must still be read off the connection. Otherwise
  // "abc" would become the start of the next request line.
  ASSERT_TRUE(
      client.send("GET /health HTTP/1.1\r\n\r\n"
                  "POST /health HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
                  "GET /nowhere HTTP/1.1\r\n\r\n"
                  "OPTIONS /rpc HTTP/1.1\r\n\r\n"
                  "GET /.well-known/arkoservice.json HTTP/1.1\r\n\r\n"));
  auto responses = client.read_responses(5);
  ASSERT_TRUE(responses) << responses.error();
  std::vector<int> statuses;
  for (const auto& r : *responses) statuses.push_back(r.status);
  // In the order sent: /health, POST on a GET route, an unknown path, the preflight and the
  // service description.
  EXPECT_EQ(statuses, (std::vector<int>{200, 405, 404, 200, 200}));
  EXPECT_EQ((*responses)[1].header("allow"), "GET,HEAD");
  EXPECT_EQ((*responses)[1].body, "");
  EXPECT_EQ((*responses)[3].header("allow"), "POST");
  EXPECT_EQ((*responses)[3].header("access-control-allow-methods"), "*");
  EXPECT_NE((*responses)[4].body.find("\"protocol\":\"openrpc\""), std::string::npos);
}

TEST_F(Wire, HeadKeepsTheHeadersAndDropsTheBody) {
  RawUnixClient client = connect();
  // The GET is there to check the HEAD answer: stray body bytes would stand where its status line
  // is expected.
  ASSERT_TRUE(client.send("HEAD /openrpc.json HTTP/1.1\r\n\r\nGET /health HTTP/1.1\r\n\r\n"));
  auto head = client.read_response(5s, false);
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->header("content-type"), "application/json");
  EXPECT_NE(head->header("content-length"), "0");
  auto next = client.read_response();
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->status, 200);  // the HEAD answer sent no body bytes that could confuse this one
}

TEST_F(Wire, ConnectionCloseIsHonoured) {
  std::string all = exchange_until_close("GET /health HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(all.starts_with("HTTP/1.1 200 OK\r\n")) << all;
  // The end of the JSON text shows that the body was sent whole before the connection closed.
  EXPECT_TRUE(all.ends_with("\"version\":\"0.1.0\"}")) << all;
}

TEST_F(Wire, MalformedRequestsGet400AndTheConnectionCloses) {
  // No proper request line, an unknown HTTP version, and a header line without a colon.
  for (std::string_view bytes : {"GARBAGE\r\n\r\n", "GET /health HTTP/9.9\r\n\r\n",
                                 "GET /health HTTP/1.1\r\nBad Header\r\n\r\n"}) {
    std::string all = exchange_until_close(bytes);
    EXPECT_TRUE(all.starts_with("HTTP/1.1 400 ")) << bytes << " -> " << all;
  }
}

TEST_F(Wire, OversizedHeadsGet431AndTheConnectionCloses) {
  std::string many = "GET /health HTTP/1.1\r\n";
  // Makes 101 fields, one more than allowed; the test below passes with exactly 100.
  for (int i = 0; i < 101; ++i) many += "x-h" + std::to_string(i) + ": v\r\n";
  EXPECT_TRUE(exchange_until_close(many + "\r\n").starts_with("HTTP/1.1 431 "));

  // Here the size is at fault, not the number of fields. Together with the 300,000 bytes accepted
  // below, this pins the size limit to a range and not to an exact value.
  std::string huge = "GET /health HTTP/1.1\r\nx-big: " + std::string(420'000, 'a') + "\r\n\r\n";
  EXPECT_TRUE(exchange_until_close(huge).starts_with("HTTP/1.1 431 "));
}

TEST_F(Wire, LargeHeadsWithinTheLimitAreServed) {
  // One field too large for a 16-bit-offset header container, and 100 fields.
  std::string head = "GET /health HTTP/1.1\r\nx-big: " + std::string(300'000, 'a') + "\r\n";
  // With x-big this makes 1 + 99 = 100 fields, the highest number accepted.
  for (int i = 0; i < 99; ++i) head += "x-h" + std::to_string(i) + ": v\r\n";
  RawUnixClient client = connect();
  ASSERT_TRUE(client.send(head + "\r\n"));
  auto response = client.read_response();
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
}

TEST_F(Wire, AClientLeavingMidRequestDoesNotDisturbOthers) {
  {
    RawUnixClient gone = connect();
    // The first client leaves inside the request line, the second after 3 of 100 body bytes. Each
    // connection ends with its block, before the third client connects.
    ASSERT_TRUE(gone.send("GET /heal"));
  }
  {
    RawUnixClient gone = connect();
    ASSERT_TRUE(gone.send("POST /health HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc"));
  }
  RawUnixClient client = connect();
  ASSERT_TRUE(client.send("GET /health HTTP/1.1\r\n\r\n"));
  auto response = client.read_response();
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  // An answer alone could come just before a crash, so the process is checked as well.
  EXPECT_TRUE(viewer.running());
}

TEST_F(Wire, AnIdleConnectionIsNotTimedOut) {
  RawUnixClient idle = connect();
  ASSERT_TRUE(idle.send("GET /health HTTP/1.1\r\n"));  // head left unfinished
  // The pause shows just that no limit of about a second or less applies to an unfinished head.
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(idle.send("\r\n"));
  auto response = idle.read_response();
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
}

// Start-up: the socket path rules, the stale socket and the two aborts.
TEST(ServeStartUp, ReplacesAStaleSocketFile) {
  ViewerProcess viewer;
  // The viewer has not run yet, so the directory for the stale file must be made here.
  std::filesystem::create_directories(viewer.socket_path().parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // viewer starts. Binding a Unix socket to a path that exists fails, so the viewer has to remove
  // it first.
  std::ofstream(viewer.socket_path()) << "stale";
  viewer.start({"serve"});
  ASSERT_TRUE(viewer.wait_for_socket()) << viewer.stderr_text();
}

TEST(ServeStartUp, ARegularFileInTheWayAbortsWithTheDirectoryMessage) {
  ViewerProcess viewer;
  std::filesystem::create_directories(viewer.home() / "arko" / "var");
  // A regular file named like the directory the viewer needs, so the directory cannot be created.
  std::ofstream(viewer.home() / "arko" / "var" / "sockets") << "in the way";
  viewer.start({"serve"});
  auto status = viewer.wait_exit();
  ASSERT_TRUE(status);
  // The process ended by a signal, not by returning an exit code.
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGABRT);
  EXPECT_NE(viewer.stderr_text().find("Failed to create socket directory: "), std::string::npos)
      << viewer.stderr_text();
  EXPECT_EQ(viewer.stdout_text().find("Listening"), std::string::npos);
}

TEST(ServeStartUp, ASocketPathOf108BytesAbortsWithTheBindMessage) {
  ViewerProcess viewer;
  // "/arko/var/sockets/arko_books_viewer.sock" is 40 bytes: a 68-byte home makes 108.
  std::string home = viewer.home().string() + "/";
  // Fills up to 68 bytes: a home of 30 bytes with its slash gets 38 times 'h'. The home must be
  // shorter than 68 bytes, or the unsigned subtraction wraps around. On Linux the address field
  // holds 108 bytes, so this path leaves no room for the final zero.
  home += std::string(68 - home.size(), 'h');
  std::filesystem::create_directories(home);
  // HOME is overridden, so viewer.socket_path() may not match the path in use. The test waits for
  // the process to end instead.
  viewer.start({"serve"}, {{"HOME", home}});
  auto status = viewer.wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal, SIGABRT);
  EXPECT_NE(viewer.stderr_text().find("Failed to bind Unix socket: "), std::string::npos)
      << viewer.stderr_text();
}

TEST(ServeStartUp, AnEmptyHomePutsTheSocketUnderTheWorkingDirectory) {
  ViewerProcess viewer;
  // No arguments at all: serving is also what the viewer does without a command.
  viewer.start({}, {{"HOME", ""}});
  ASSERT_TRUE(viewer.wait_for_stdout("Listening on Unix socket (HTTP)")) << viewer.stderr_text();
  EXPECT_TRUE(std::filesystem::exists(viewer.home() / "arko/var/sockets/arko_books_viewer.sock"));
  // The path is printed as it was built, relative and without a leading slash.
  EXPECT_NE(viewer.stdout_text().find("  Socket: arko/var/sockets/arko_books_viewer.sock"),
            std::string::npos)
      << viewer.stdout_text();
}

}  // namespace
