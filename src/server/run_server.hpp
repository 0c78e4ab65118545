#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>

#include "src/cli.hpp"

namespace viewer {

// The serve command: binds the viewer's socket and accepts for ever.
boost::asio::awaitable<void> run_server(ServeArgs args);

}  // namespace viewer
