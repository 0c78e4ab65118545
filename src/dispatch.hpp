#pragma once
// Runs the one command the command line chose.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <functional>

#include "src/base/service_info.hpp"
#include "src/cli.hpp"

namespace viewer {

// The process's exit status: 0, or 1 after a life-cycle command printed "Error: "
// and its reason. `serve` never returns. `next_worker` picks the worker thread of
// each new connection.
boost::asio::awaitable<int> dispatch(const Cli& cli, const ServiceInfo& info,
                                     std::function<boost::asio::any_io_executor()> next_worker);

}  // namespace viewer
