/*
 * Picks the coroutine for the parsed command, awaits it and turns its result into the exit status.
 */
#include "src/dispatch.hpp"

#include <utility>

#include "core/io/standard_error.hpp"
#include "src/lifecycle/lifecycle_commands.hpp"
#include "src/routes.hpp"
#include "src/server/run_server.hpp"
#include "src/worker_memory.hpp"

namespace viewer {

namespace {

// Joins several lambdas into one callable, so that std::visit picks the one whose parameter fits
// the alternative held.
template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};

// `args` is taken by value, so the coroutine frame owns the socket path across suspensions;
// `runtime` is a reference and must outlive the coroutine.
boost::asio::awaitable<CommandResult> serve(ServeArgs args, Runtime& runtime) {
  keep_freed_memory_for_reuse();
  runtime.start_workers(run_with_worker_memory);
  co_await run_server(ServerConfig{std::move(args.socket), route_table()},
                      [&runtime] { return runtime.next_worker(); });
  co_return CommandResult{};
}

}  // namespace

boost::asio::awaitable<int> dispatch(const Cli& cli, const ServiceInfo& info, Runtime& runtime) {
  // No subcommand means serve, with no socket given. The local copy lives in this coroutine's
  // frame until the awaited command is done.
  CliCommand command = cli.command.value_or(cmd::Serve{});
  auto result =
      co_await std::visit(overloaded{
                              [&](const cmd::Serve& c) { return serve(c.args, runtime); },
                              [&](const cmd::Run&) { return run_command(info); },
                              [&](const cmd::Start&) { return register_and_start(info); },
                              [&](const cmd::Stop&) { return stop_command(info); },
                              [&](const cmd::Status&) { return status_command(info); },
                              [&](const cmd::Logs& c) { return logs_command(info, c.lines); },
                          },
                          command);
  if (result) co_return 0;
  arko::io::write_standard_error("Error: " + result.error().message + "\n");
  co_return 1;
}

}  // namespace viewer
