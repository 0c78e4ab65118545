#include "src/lifecycle/lifecycle_commands.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "src/lifecycle/supervisor_socket.hpp"
#include "src/lifecycle/viewer_service.hpp"

namespace viewer {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

constexpr std::int64_t run_log_lines = 20;
constexpr auto run_pause = std::chrono::seconds(2);

// Whole and flushed at once, so a line never waits in the buffer.
void write_out(std::string_view text) {
  flockfile(stdout);
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed on every call because std::_Exit, which ends a run, does not flush stdio buffers.
  std::fflush(stdout);
  funlockfile(stdout);
}

void write_lines(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    // The newline is joined first, so text and line end go out under one lock.
    std::string whole = line;
    whole += '\n';
    write_out(whole);
  }
}

// One pass of `run`: its failures are dropped without a word.
asio::awaitable<void> stream_pass(const std::string& name) {
  // A new connection for each pass, so a supervisor that was away is picked up again by a later
  // one.
  auto client = co_await connect_supervisor();
  if (!client) co_return;
  auto logs = co_await client->logs_get(name, run_log_lines);
  if (logs) write_lines(logs->logs);
}

// The passes of `run`, every two seconds, until Ctrl-C cancels them: the first await
// after that throws operation_aborted, which the race drops with its losing branch.
asio::awaitable<void> stream_until_cancelled(std::string name) {
  asio::steady_timer pause(co_await asio::this_coro::executor);
  for (;;) {
    co_await stream_pass(name);
    pause.expires_after(run_pause);
    co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
  }
}

// Completes at the first Ctrl-C. Leaving the set restores the default action, so a
// second Ctrl-C ends a stop request that hangs.
asio::awaitable<void> wait_for_ctrl_c() {
  asio::signal_set interrupts(co_await asio::this_coro::executor);
  boost::system::error_code error;
  interrupts.add(SIGINT, error);
  if (!error) co_await interrupts.async_wait(asio::as_tuple(asio::use_awaitable));
}

}  // namespace

asio::awaitable<CommandResult> register_and_start(const ServiceInfo& info) {
  auto client = co_await connect_supervisor();
  if (!client) co_return std::unexpected(std::move(client.error()));
  // The definition must be set before the start, which refers to it by name only. When the start
  // fails, nothing here takes the definition back.
  auto definition = build_service_definition(info.name, build_exec_line(info));
  if (auto set = co_await client->service_set(definition); !set)
    co_return std::unexpected(wrap_register_error(set.error()));
  if (auto started = co_await client->service_start(info.name); !started)
    co_return std::unexpected(wrap_start_error(started.error()));
  write_out("Service '" + info.name + "' started via tavik\n");
  co_return CommandResult{};
}

asio::awaitable<CommandResult> run_command(const ServiceInfo& info) {
  if (auto started = co_await register_and_start(info); !started) co_return started;
  write_out("Streaming logs (Ctrl-C to stop)...\n");
  co_await (stream_until_cancelled(info.name) || wait_for_ctrl_c());
  // Whatever the stop request does, `run` ends as asked.
  auto client = co_await tavik::connect_unix(resolve_supervisor_socket());
  if (client) (void)co_await client->service_stop(info.name);
  write_out("\nStopped.\n");
  co_return CommandResult{};
}

asio::awaitable<CommandResult> stop_command(const ServiceInfo& info) {
  auto client = co_await connect_supervisor();
  if (!client) co_return std::unexpected(std::move(client.error()));
  if (auto stopped = co_await client->service_stop(info.name); !stopped)
    co_return std::unexpected(wrap_stop_error(stopped.error()));
  write_out("Service '" + info.name + "' stopped\n");
  co_return CommandResult{};
}

asio::awaitable<CommandResult> status_command(const ServiceInfo& info) {
  auto client = co_await connect_supervisor();
  if (!client) co_return std::unexpected(std::move(client.error()));
  auto status = co_await client->service_status(info.name);
  if (!status) co_return std::unexpected(wrap_status_error(status.error()));
  write_out("Service: " + info.name + "\n");
  // Rendering can fail on its own, so its message is passed on without the status prefix.
  auto json = render_status_json(*status);
  if (!json) co_return std::unexpected(CommandError{std::move(json.error())});
  write_out("Status:  " + *json + "\n");
  co_return CommandResult{};
}

asio::awaitable<CommandResult> logs_command(const ServiceInfo& info, std::int64_t lines) {
  auto client = co_await connect_supervisor();
  if (!client) co_return std::unexpected(std::move(client.error()));
  auto logs = co_await client->logs_get(info.name, lines);
  if (!logs) co_return std::unexpected(wrap_logs_error(logs.error()));
  write_lines(logs->logs);
  co_return CommandResult{};
}

}  // namespace viewer
