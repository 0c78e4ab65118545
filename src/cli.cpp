#include "src/cli.hpp"

#include <cstdio>
#include <cstdlib>

namespace viewer {

// Placeholder until the full command line lands: serve only.
std::variant<Cli, CliExit> parse_cli_args(const std::vector<std::string>& args,
                                          std::optional<std::string> books_socket_env) {
  if (args.size() > 1 && args[1] == "serve") return Cli{cmd::Serve{ServeArgs{books_socket_env}}};
  return Cli{};
}

Cli parse_cli(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const char* env = std::getenv("ARKO_BOOKS_SOCKET");
  auto parsed = parse_cli_args(args, env ? std::optional<std::string>(env) : std::nullopt);
  if (auto* exit = std::get_if<CliExit>(&parsed)) {
    std::fputs(exit->out.c_str(), stdout);
    std::fputs(exit->err.c_str(), stderr);
    std::exit(exit->status);
  }
  return std::get<Cli>(parsed);
}

}  // namespace viewer
