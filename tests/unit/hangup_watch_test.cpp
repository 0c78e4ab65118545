/*
 * Runs unless_client_leaves over a connected pair of local sockets to see whether the call's
 * answer or the client's leaving decides the outcome. A test hands run() a call and a client
 * action, and run() drives both on one io_context in the test's own thread. The answer is run()'s
 * return value, an exception lands in fault_, and a cut-off wait is recorded in call_cancelled_.
 * That flag is not cleared between runs, so a test with two runs must expect it false before the
 * run that cancels.
 */
#include "src/server/hangup_watch.hpp"

#include <gtest/gtest.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <stdexcept>
#include <string>

namespace viewer {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Socket = ClientStream::Socket;

// A client connected to a server-side stream, and a call that waits before it answers.
class HangupWatch : public ::testing::Test {
 protected:
  HangupWatch() {
    Socket server(context_);
    asio::local::connect_pair(server, client_);
    stream_.emplace(std::move(server));
  }

  // Waits `wait` (none: answers at once), then answers `value`; a cancelled wait throws,
  // as awaits in a handler do.
  asio::awaitable<int> call(std::chrono::milliseconds wait, int value) {
    // Returns without suspending, so there is no pending wait that a cancellation could reach.
    if (wait == 0ms) co_return value;
    asio::steady_timer timer(co_await asio::this_coro::executor, wait);
    // Taking the error as a value lets the flag be set first; a plain await would throw before it
    // could be recorded.
    auto [error] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    if (error) {
      call_cancelled_ = true;
      throw boost::system::system_error(error);
    }
    co_return value;
  }

  // Runs the watched call to its end, with `meanwhile` done by the client after 20 ms.
  template <typename Action>
  std::optional<int> run(asio::awaitable<int> watched, Action meanwhile) {
    context_.restart();  // a run before this one may have left it out of work
    asio::steady_timer later(context_, 20ms);
    later.async_wait([&](auto) { meanwhile(); });
    bool ended = false;
    std::optional<int> result;
    // An exception that leaves the coroutine arrives in the completion handler as `fault`, not out
    // of run_one_for, so run() can return normally and the test can inspect it.
    asio::co_spawn(
        context_,
        [&, watched = std::move(watched)]() mutable -> asio::awaitable<void> {
          result = co_await unless_client_leaves(*stream_, std::move(watched));
        },
        [&](std::exception_ptr fault) {
          ended = true;
          fault_ = fault;
        });
    // Each step blocks for at most 100 ms, so the deadline is looked at again even when no handler
    // runs, and a call that hangs becomes a failure after ten seconds.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!ended && std::chrono::steady_clock::now() < deadline) context_.run_one_for(100ms);
    EXPECT_TRUE(ended) << "the watched call did not end";
    // A context that ran out of work is stopped, and poll() would return at once without this
    // restart.
    context_.restart();
    context_.poll();  // what the watch left outstanding completes here
    // Empty both when the client left and when the call threw; fault_ tells the two apart.
    return result;
  }

  void client_sends(std::string_view bytes) { asio::write(client_, asio::buffer(bytes)); }

  // Declared before the sockets so that it is destroyed after them, since they are registered with
  // it.
  asio::io_context context_;
  Socket client_{context_};
  std::optional<ClientStream> stream_;
  bool call_cancelled_ = false;
  std::exception_ptr fault_;
};

class ClientLeaving : public HangupWatch,
                      public ::testing::WithParamInterface<Socket::shutdown_type> {};

// The call would wait 30 s, so an end within 10 s shows that the wait was cut short.
TEST_P(ClientLeaving, CancelsTheCallAndDropsWhatItEndsWith) {
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run(call(30s, 1), [&] { client_.shutdown(GetParam()); }), std::nullopt);
  EXPECT_TRUE(call_cancelled_);
  EXPECT_EQ(fault_, nullptr) << "what the cancelled call threw reached the caller";
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

INSTANTIATE_TEST_SUITE_P(Ways, ClientLeaving,
                         ::testing::Values(Socket::shutdown_send, Socket::shutdown_both));

// The hang-up is already there when the watch starts, yet the answer 7 must win.
TEST_F(HangupWatch, ACallAnsweredWithoutWaitingIsAnsweredEvenToAClientThatShutDown) {
  client_.shutdown(Socket::shutdown_send);
  EXPECT_EQ(run(call(0ms, 7), [] {}), 7);
}

// The client writes at 20 ms, inside the call's 100 ms wait, so the bytes arrive while the watch
// is running.
TEST_F(HangupWatch, BytesSentMeanwhileAreKeptForTheNextRequest) {
  auto result = run(call(100ms, 3), [&] { client_sends("GET /next HTTP/1.1\r\n\r\n"); });
  EXPECT_EQ(result, 3);
  EXPECT_FALSE(call_cancelled_);
  auto kept = stream_->read_ahead.cdata();
  EXPECT_EQ(std::string_view(static_cast<const char*>(kept.data()), kept.size()),
            "GET /next HTTP/1.1\r\n\r\n");

  // The watch is over: the socket is the connection's again, and a hang-up now
  // cancels nothing.
  client_sends("x");
  char byte = 0;
  EXPECT_EQ(stream_->socket.receive(asio::buffer(&byte, 1)), 1u);
  EXPECT_EQ(byte, 'x');
  client_.close();
  context_.restart();
  context_.poll();
}

TEST_F(HangupWatch, OnceTheBufferIsFullOnlyAHangupOfBothDirectionsIsSeen) {
  auto& buffer = stream_->read_ahead;
  // Committing the whole capacity marks the buffer as full without writing to it, as the contents
  // don't matter here. prepare() accepts max_size() only because the buffer is still empty.
  buffer.commit(buffer.prepare(buffer.max_size()).size());
  EXPECT_EQ(run(call(100ms, 4), [&] { client_.shutdown(Socket::shutdown_send); }), 4);
  EXPECT_FALSE(call_cancelled_);
  EXPECT_EQ(run(call(30s, 5), [&] { client_.close(); }), std::nullopt);
  EXPECT_TRUE(call_cancelled_);
}

TEST_F(HangupWatch, WhatTheCallThrowsReachesTheCallerWhileTheClientStays) {
  auto failing = []() -> asio::awaitable<int> {
    // Makes the lambda a coroutine. Without a co_ keyword it would be a plain function that throws
    // at `failing()`, before run() is entered.
    co_await asio::this_coro::executor;
    throw std::runtime_error("handler fault");
  };
  EXPECT_EQ(run(failing(), [] {}), std::nullopt);
  ASSERT_NE(fault_, nullptr);
  EXPECT_THROW(std::rethrow_exception(fault_), std::runtime_error);
}

}  // namespace
}  // namespace viewer
