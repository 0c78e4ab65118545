#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "src/server/router.hpp"

namespace viewer {

struct ServerConfig {
  // The books server's socket as given (by option or environment), else nullopt.
  std::optional<std::string> books_socket;
  std::span<const Route> routes;  // served in this order
};

// The serve command: binds the viewer's socket and accepts for ever; each connection
// runs on the executor `next_worker` picks for it.
boost::asio::awaitable<void> run_server(ServerConfig config,
                                        std::function<boost::asio::any_io_executor()> next_worker);

}  // namespace viewer
