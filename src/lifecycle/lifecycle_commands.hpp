#pragma once
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <string>

#include "src/lifecycle/command_error.hpp"
#include "src/service_info.hpp"

namespace viewer {

using CommandResult = std::expected<void, CommandError>;

boost::asio::awaitable<CommandResult> run_command(const ServiceInfo& info);
boost::asio::awaitable<CommandResult> register_and_start(const ServiceInfo& info);
boost::asio::awaitable<CommandResult> stop_command(const ServiceInfo& info);
boost::asio::awaitable<CommandResult> status_command(const ServiceInfo& info);
boost::asio::awaitable<CommandResult> logs_command(const ServiceInfo& info, std::int64_t lines);

// Waits for Ctrl-C, asks the supervisor to stop the service, prints "Stopped." and
// ends the process with status 0, whatever the stop request did.
boost::asio::awaitable<void> watch_ctrl_c(std::string service_name);

}  // namespace viewer
