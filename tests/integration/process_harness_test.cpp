// The server serves on its socket and runs until it is ended from outside.

#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_process.hpp"

namespace {

using support::RawUnixClient;
using support::ViewerProcess;
using namespace std::chrono_literals;

TEST(ProcessHarness, ServesOnItsSocketUntilSignalled) {
  ViewerProcess viewer;
  viewer.start({"serve"});
  ASSERT_TRUE(viewer.wait_for_socket()) << viewer.stderr_text();

  auto client = RawUnixClient::connect(viewer.socket_path().string());
  ASSERT_TRUE(client.has_value()) << client.error();
  // Both requests leave in one send, before any answer is read, so the server has to answer twice
  // on a single connection. The second request carries Connection: close, which is why the client
  // can later expect the stream to end by itself.
  ASSERT_TRUE(
      client->send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"
                   "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  auto responses = client->read_responses(2);
  ASSERT_TRUE(responses.has_value()) << responses.error();
  for (const auto& response : *responses) {
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.header("content-type").has_value());
  }
  EXPECT_TRUE(client->read_until_close().has_value());

  viewer.send_signal(SIGTERM);
  auto status = viewer.wait_exit();
  ASSERT_TRUE(status.has_value());
  // The process has to die of SIGTERM itself. A server that caught the signal and returned an exit
  // code would fail both checks.
  EXPECT_FALSE(status->exited);
  EXPECT_EQ(status->signal, SIGTERM);
}

}  // namespace
