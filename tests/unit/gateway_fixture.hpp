/*
 * Lets a test body run a coroutine as a plain blocking call. The fixture holds a shared state
 * aimed at the fake server's socket; call() wraps that state with a request and parameters, and
 * run() drives the handler to its end on the calling thread.
 */
#pragma once
// Calls the gateway's operations and handlers directly, on an io_context of the test,
// against the scripted books server.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/server/app_state.hpp"
#include "src/server/http_message.hpp"
#include "src/server/request_context.hpp"
#include "tests/support/fake_books_server.hpp"

namespace viewer::testing {

class GatewayTest : public ::testing::Test {
 protected:
  template <typename T>
  static T run(boost::asio::awaitable<T> operation) {
    boost::asio::io_context io;
    // The future keeps the result, or the exception, which get() then throws in the test.
    auto future = boost::asio::co_spawn(io, std::move(operation), boost::asio::use_future);
    io.run();
    return future.get();
  }

  Response call(Handler handler, const Request& request,
                std::vector<std::pair<std::string_view, std::string>> params = {}) {
    // The context lives in this frame, which outlasts the handler because run() blocks.
    RequestContext ctx{state, request, params};
    return run(handler(ctx));
  }

  static Request request(std::string method, std::string target,
                         std::optional<std::string> content_type = {}, std::string body = {}) {
    Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.content_type = std::move(content_type);
    r.body = std::move(body);
    return r;
  }

  // Points the state at a socket path where nothing listens.
  void stop_books() {
    state = std::make_shared<AppState>(AppState{(dir.path() / "stopped.sock").string()});
  }

  // Declaration order matters: the server needs the directory, and the state needs the server's
  // socket path.
  support::ScratchDir dir;
  support::FakeBooksServer books{dir.path() / "books.sock"};
  SharedState state = std::make_shared<AppState>(AppState{books.socket_path().string()});
};

}  // namespace viewer::testing
