#pragma once
#include <boost/asio/awaitable.hpp>

#include "src/cli.hpp"
#include "src/service_info.hpp"

namespace viewer {

// Runs the parsed command; a failed life-cycle command prints "Error: " and exits 1.
boost::asio::awaitable<void> dispatch(const Cli& cli, const ServiceInfo& info);

}  // namespace viewer
