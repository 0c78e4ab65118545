#include "src/lifecycle/lifecycle_commands.hpp"

namespace viewer {

namespace {
CommandResult not_available(const char* name) {
  return std::unexpected(CommandError{std::string("the `") + name + "` command is not available in this build"});
}
}  // namespace

boost::asio::awaitable<CommandResult> run_command(const ServiceInfo&) { co_return not_available("run"); }
boost::asio::awaitable<CommandResult> register_and_start(const ServiceInfo&) { co_return not_available("start"); }
boost::asio::awaitable<CommandResult> stop_command(const ServiceInfo&) { co_return not_available("stop"); }
boost::asio::awaitable<CommandResult> status_command(const ServiceInfo&) { co_return not_available("status"); }
boost::asio::awaitable<CommandResult> logs_command(const ServiceInfo&, std::int64_t) {
  co_return not_available("logs");
}

}  // namespace viewer
