#include "src/dispatch.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "src/lifecycle/lifecycle_commands.hpp"
#include "src/server/run_server.hpp"

namespace viewer {

namespace {

boost::asio::awaitable<CommandResult> run_lifecycle(const CliCommand& command,
                                                    const ServiceInfo& info) {
  if (std::holds_alternative<cmd::Run>(command)) co_return co_await run_command(info);
  if (std::holds_alternative<cmd::Start>(command)) co_return co_await register_and_start(info);
  if (std::holds_alternative<cmd::Stop>(command)) co_return co_await stop_command(info);
  if (std::holds_alternative<cmd::Status>(command)) co_return co_await status_command(info);
  co_return co_await logs_command(info, std::get<cmd::Logs>(command).lines);
}

}  // namespace

boost::asio::awaitable<void> dispatch(const Cli& cli, const ServiceInfo& info) {
  if (!cli.command) co_return co_await run_server(ServeArgs{});
  if (auto* serve = std::get_if<cmd::Serve>(&*cli.command))
    co_return co_await run_server(serve->args);

  auto result = co_await run_lifecycle(*cli.command, info);
  if (!result) {
    std::string line = "Error: " + result.error().message + "\n";
    std::fflush(stdout);
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    // Pending tasks are dropped with the process.
    std::_Exit(1);
  }
}

}  // namespace viewer
