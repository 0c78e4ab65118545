#pragma once
// Runs the one command the command line chose.

#include <boost/asio/awaitable.hpp>

#include "src/base/service_info.hpp"
#include "src/cli.hpp"
#include "src/runtime.hpp"

namespace viewer {

// The process's exit status: 0, or 1 after a life-cycle command printed "Error: "
// and its reason. `serve` never returns; it starts the workers of `runtime`, which
// take its connections in turn. The life-cycle commands need no workers.
boost::asio::awaitable<int> dispatch(const Cli& cli, const ServiceInfo& info, Runtime& runtime);

}  // namespace viewer
