#include "src/cli.hpp"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "src/base/version.hpp"

namespace viewer {

namespace {

constexpr const char* about_text = "Arko Books Viewer — read-only public UI";
constexpr const char* books_socket_variable = "ARKO_BOOKS_SOCKET";

constexpr const char* environment_footer =
    "Environment:\n"
    "  ARKO_LOG  log filter: comma-separated directives, each a level (error, warn, info,\n"
    "            debug, trace, off) or target=level; default \"arko_books_viewer=info,warn\"";

// Base 10 only, the whole signed 64-bit range, nothing around the digits (CLI11's
// own conversion also reads hex and octal and saturates on overflow).
std::optional<std::int64_t> parse_int64(std::string_view text) {
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

class CommandLine {
 public:
  CommandLine() {
    app_.formatter(formatter_);  // before the subcommands, which copy it
    app_.set_version_flag("-V,--version",
                          std::string(program_name) + " " + std::string(program_version));
    app_.require_subcommand(0, 1);

    run_ = app_.add_subcommand("run", "Start via tavik, stream logs, stop on Ctrl-C");
    start_ = app_.add_subcommand("start", "Register with tavik and start in the background");
    stop_ = app_.add_subcommand("stop", "Stop the tavik-managed service");
    add_serve("serve");
    // CLI11 lists aliases in the help; a second, group-less subcommand is hidden.
    add_serve("_serve")->group("");
    status_ = app_.add_subcommand("status", "Show service status from tavik");
    logs_ = app_.add_subcommand("logs", "Show service logs from tavik");
    logs_->add_option("-n,--lines", lines_, "Number of log lines to fetch")
        ->type_name("LINES")
        ->default_str("100")
        ->check(CLI::Validator(
            [](std::string& value) {
              return parse_int64(value)
                         ? std::string{}
                         : "Value '" + value + "' is not a signed 64-bit decimal integer";
            },
            "", "INT64"));
    auto* help =
        app_.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
    help->add_option("subcommand", help_names_, "The subcommand whose help to print");
    app_.footer(environment_footer);  // after the subcommands: the top level only
  }

  std::variant<Cli, CliExit> parse(const std::vector<std::string>& args,
                                   const std::optional<std::string>& books_socket_env) {
    std::vector<std::string> words = split_empty_attached_values(args);
    try {
      std::vector<std::string> reversed(words.rbegin(), words.rend());
      app_.parse(reversed);
      reject_hyphen_values(words);
    } catch (const CLI::ParseError& error) {
      return exit_for(error);
    }
    if (app_.got_subcommand("help")) return help_for_names();
    return to_cli(books_socket_env);
  }

 private:
  CLI::App* add_serve(const std::string& name) {
    auto* serve =
        app_.add_subcommand(name, "Run the server process directly (internal — tavik calls this)");
    socket_options_.push_back(
        serve->add_option("--socket", socket_, "Arko Books server Unix socket path")
            ->type_name("SOCKET"));
    return serve;
  }

  // The program path goes; "--socket=" and "--lines=" become the option and an empty
  // word, because CLI11 would take the next word as the value instead.
  static std::vector<std::string> split_empty_attached_values(
      const std::vector<std::string>& args) {
    std::vector<std::string> words;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--socket=" || args[i] == "--lines=") {
        words.push_back(args[i].substr(0, args[i].size() - 1));
        words.emplace_back();
      } else {
        words.push_back(args[i]);
      }
    }
    return words;
  }

  // CLI11 takes the next word as the value whatever it looks like; here a separate
  // word starting with '-' is an option, so the option before it has no value
  // (a negative count must be attached: --lines=-5, -n-5).
  void reject_hyphen_values(const std::vector<std::string>& words) const {
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] == "--") return;
      const std::string& next = words[i + 1];
      if (next.size() < 2 || next.front() != '-') continue;
      if (words[i] == "--socket")
        throw CLI::ArgumentMismatch::TypedAtLeast("--socket", 1, "SOCKET");
      if (words[i] == "--lines" || words[i] == "-n")
        throw CLI::ArgumentMismatch::TypedAtLeast("--lines", 1, "LINES");
    }
  }

  // Only for the help text: the variable is read by to_cli, and only for serve.
  void show_socket_variable() {
    for (auto* option : socket_options_) option->envname(books_socket_variable);
  }

  CliExit exit_for(const CLI::ParseError& error) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      show_socket_variable();
      std::ostringstream out, err;
      app_.exit(error, out, err);
      return CliExit{0, out.str(), err.str()};
    }
    return usage_error(error.what());
  }

  // The message, the usage of the (sub)command being parsed and a hint.
  CliExit usage_error(const std::string& message) const {
    const CLI::App* at = &app_;
    std::string name = app_.get_name();
    while (!at->get_subcommands().empty()) {
      at = at->get_subcommands().front();
      name += " " + at->get_name();
    }
    return CliExit{2, "",
                   message + "\n" + formatter_->make_usage(at, name) +
                       "Run with --help for more information.\n"};
  }

  // `help a b` prints what `a b --help` prints.
  std::variant<Cli, CliExit> help_for_names() {
    const CLI::App* target = &app_;
    std::string name = app_.get_name();
    for (const auto& word : help_names_) {
      const CLI::App* sub = nullptr;
      try {
        sub = target->get_subcommand(word);
      } catch (const CLI::OptionNotFound&) {
        return usage_error("Unrecognized subcommand: " + word);
      }
      target = sub;
      name += " " + sub->get_name();
    }
    show_socket_variable();
    return CliExit{0, formatter_->make_help(target, name, CLI::AppFormatMode::Normal), ""};
  }

  Cli to_cli(const std::optional<std::string>& books_socket_env) const {
    auto chosen = app_.get_subcommands();
    if (chosen.empty()) return Cli{};
    const CLI::App* sub = chosen.front();
    if (sub == run_) return Cli{cmd::Run{}};
    if (sub == start_) return Cli{cmd::Start{}};
    if (sub == stop_) return Cli{cmd::Stop{}};
    if (sub == status_) return Cli{cmd::Status{}};
    if (sub == logs_) return Cli{cmd::Logs{*parse_int64(lines_)}};
    // What is left is serve or _serve (help was answered before): --socket, else the variable.
    bool given = sub->get_option("--socket")->count() > 0;
    return Cli{
        cmd::Serve{ServeArgs{given ? std::optional<std::string>(socket_) : books_socket_env}}};
  }

  std::shared_ptr<CLI::Formatter> formatter_ = std::make_shared<CLI::Formatter>();
  CLI::App app_{about_text, std::string(program_name)};
  CLI::App *run_, *start_, *stop_, *status_, *logs_;
  std::vector<CLI::Option*> socket_options_;
  std::string socket_;
  std::string lines_ = "100";
  std::vector<std::string> help_names_;
};

}  // namespace

std::variant<Cli, CliExit> parse_cli_args(const std::vector<std::string>& args,
                                          std::optional<std::string> books_socket_env) {
  CommandLine command_line;
  return command_line.parse(args, books_socket_env);
}

std::variant<Cli, CliExit> parse_cli(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const char* env = std::getenv(books_socket_variable);
  return parse_cli_args(args, env ? std::optional<std::string>(env) : std::nullopt);
}

}  // namespace viewer
