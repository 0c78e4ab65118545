#pragma once
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <string>

#include "src/base/service_info.hpp"
#include "src/lifecycle/command_error.hpp"

namespace viewer {

using CommandResult = std::expected<void, CommandError>;

// Starts the service, then prints its last log lines every two seconds until Ctrl-C,
// which stops it; succeeds then, whatever the stop request did.
boost::asio::awaitable<CommandResult> run_command(const ServiceInfo& info);
boost::asio::awaitable<CommandResult> register_and_start(const ServiceInfo& info);
boost::asio::awaitable<CommandResult> stop_command(const ServiceInfo& info);
boost::asio::awaitable<CommandResult> status_command(const ServiceInfo& info);
boost::asio::awaitable<CommandResult> logs_command(const ServiceInfo& info, std::int64_t lines);

}  // namespace viewer
