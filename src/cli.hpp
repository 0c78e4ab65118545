#pragma once
// The command line: six subcommands, no subcommand meaning serve.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace viewer {

struct ServeArgs {
  std::optional<std::string> socket;
};

namespace cmd {
struct Run {};
struct Start {};
struct Stop {};
struct Serve {
  ServeArgs args;
};
struct Status {};
struct Logs {
  std::int64_t lines = 100;
};
}  // namespace cmd

using CliCommand =
    std::variant<cmd::Run, cmd::Start, cmd::Stop, cmd::Serve, cmd::Status, cmd::Logs>;

struct Cli {
  std::optional<CliCommand> command;
};

// Help, version and usage errors: what to print where, and the exit status.
struct CliExit {
  int status = 0;
  std::string out;
  std::string err;
};

// Pure parse for tests: args[0] is the program path; `books_socket_env` is the
// value of ARKO_BOOKS_SOCKET (nullopt when unset).
std::variant<Cli, CliExit> parse_cli_args(const std::vector<std::string>& args,
                                          std::optional<std::string> books_socket_env);

// The process's arguments, with ARKO_BOOKS_SOCKET from the environment.
std::variant<Cli, CliExit> parse_cli(int argc, char** argv);

}  // namespace viewer
