/*
 * Runs command lines through viewer::parse_cli_args, which yields either a parsed Cli or a CliExit
 * with a status and the text for each output stream. Successful parses are flattened to one line
 * by describe and compared in tables; usage errors, help and version go through exit_of, which
 * demands a CliExit. The socket setting from the environment is passed in as an argument, so the
 * tests don't depend on the environment they run in.
 */
#include "src/cli.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using viewer::Cli;
using viewer::CliExit;
using Words = std::vector<std::string>;

// One line per parse result, so that tables can compare them.
std::string describe(const Cli& cli) {
  // No subcommand at all is a valid parse and not a usage error.
  if (!cli.command) return "none";
  return std::visit(
      [](const auto& command) -> std::string {
        using T = std::decay_t<decltype(command)>;
        // The branches are chosen at compile time because command.lines and command.args exist
        // only in their own types. A command type added to the variant needs a branch here, as
        // nothing is returned after the last one.
        if constexpr (std::is_same_v<T, viewer::cmd::Run>) return "run";
        if constexpr (std::is_same_v<T, viewer::cmd::Start>) return "start";
        if constexpr (std::is_same_v<T, viewer::cmd::Stop>) return "stop";
        if constexpr (std::is_same_v<T, viewer::cmd::Status>) return "status";
        if constexpr (std::is_same_v<T, viewer::cmd::Logs>)
          return "logs " + std::to_string(command.lines);
        // The brackets keep an empty socket apart from none: "serve socket=[]" against plain
        // "serve".
        if constexpr (std::is_same_v<T, viewer::cmd::Serve>)
          return command.args.socket ? "serve socket=[" + *command.args.socket + "]" : "serve";
      },
      *cli.command);
}

std::variant<Cli, CliExit> parse(const Words& words,
                                 std::optional<std::string> books_socket_env = {}) {
  // The parser expects the program's name as the first word, as in argv, so the cases can leave it
  // out.
  Words args{"arko_books_viewer"};
  args.insert(args.end(), words.begin(), words.end());
  return viewer::parse_cli_args(args, std::move(books_socket_env));
}

// Brackets around each word keep spaces and empty words visible in failure messages: the words
// logs, -n and " 5" give [logs][-n][ 5].
std::string joined(const Words& words) {
  std::string text;
  for (const auto& word : words) text += "[" + word + "]";
  return text;
}

// For command lines that must end the program, be it with an error, help or the version.
CliExit exit_of(const Words& words) {
  auto parsed = parse(words);
  if (auto* exit = std::get_if<CliExit>(&parsed)) return *exit;
  // Records the failure without leaving the function, since a fatal assertion can't be used where
  // a value is returned. The caller goes on with a default CliExit.
  ADD_FAILURE() << joined(words) << " parsed as " << describe(std::get<Cli>(parsed));
  return {};
}

struct ParsedCase {
  Words words;
  // Empty means that the variable is not set. An empty string means set to nothing, which still
  // counts as a socket for serve.
  std::optional<std::string> books_socket_env;
  const char* expected;
};

// Cases are listed by their words, not as a dump of their bytes.
void PrintTo(const ParsedCase& c, std::ostream* out) {
  *out << joined(c.words);
}

class ParsesTo : public testing::TestWithParam<ParsedCase> {};

TEST_P(ParsesTo, TheCommand) {
  const auto& c = GetParam();
  auto parsed = parse(c.words, c.books_socket_env);
  // FAIL returns from the test here; otherwise std::get<Cli> below would throw on a variant that
  // holds a CliExit.
  if (auto* exit = std::get_if<CliExit>(&parsed)) FAIL() << joined(c.words) << ": " << exit->err;
  EXPECT_EQ(describe(std::get<Cli>(parsed)), c.expected) << joined(c.words);
}

// "_serve" is a second spelling that parses to the very same command as "serve".
INSTANTIATE_TEST_SUITE_P(Commands, ParsesTo,
                         testing::Values(ParsedCase{{}, {}, "none"}, ParsedCase{{"run"}, {}, "run"},
                                         ParsedCase{{"start"}, {}, "start"},
                                         ParsedCase{{"stop"}, {}, "stop"},
                                         ParsedCase{{"status"}, {}, "status"},
                                         ParsedCase{{"serve"}, {}, "serve"},
                                         ParsedCase{{"_serve"}, {}, "serve"}));

// ARKO_BOOKS_SOCKET counts for serve alone, and only without --socket.
INSTANTIATE_TEST_SUITE_P(
    Socket, ParsesTo,
    testing::Values(ParsedCase{{}, "/env.sock", "none"},
                    ParsedCase{{"serve"}, "/env.sock", "serve socket=[/env.sock]"},
                    ParsedCase{{"_serve"}, "/env.sock", "serve socket=[/env.sock]"},
                    ParsedCase{{"serve"}, "", "serve socket=[]"},
                    ParsedCase{{"serve", "--socket", "/s"}, "/env.sock", "serve socket=[/s]"},
                    ParsedCase{{"serve", "--socket=/s"}, {}, "serve socket=[/s]"},
                    ParsedCase{{"_serve", "--socket", "/s"}, "/env.sock", "serve socket=[/s]"},
                    ParsedCase{{"serve", "--socket", ""}, "/env.sock", "serve socket=[]"},
                    ParsedCase{{"serve", "--socket="}, "/env.sock", "serve socket=[]"},
                    ParsedCase{{"serve", "--socket", "-"}, {}, "serve socket=[-]"},
                    ParsedCase{{"serve", "--socket=--odd"}, {}, "serve socket=[--odd]"},
                    ParsedCase{{"status"}, "/env.sock", "status"},
                    ParsedCase{{"logs"}, "/env.sock", "logs 100"}));

// The count is a signed 64-bit number, and both ends of its range are accepted. Digits are read as
// decimal, so "010" is 10 and not 8. A negative count has to be attached to its option, as in
// "--lines=-5" or "-n-5"; a plus sign may stand in a separate word. Without the option the count
// is 100.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParsesTo,
    testing::Values(
        ParsedCase{{"logs"}, {}, "logs 100"}, ParsedCase{{"logs", "-n", "0"}, {}, "logs 0"},
        ParsedCase{{"logs", "--lines", "7"}, {}, "logs 7"},
        ParsedCase{{"logs", "--lines=7"}, {}, "logs 7"}, ParsedCase{{"logs", "-n7"}, {}, "logs 7"},
        ParsedCase{{"logs", "--lines=-5"}, {}, "logs -5"},
        ParsedCase{{"logs", "-n-5"}, {}, "logs -5"}, ParsedCase{{"logs", "-n", "+5"}, {}, "logs 5"},
        ParsedCase{{"logs", "-n", "010"}, {}, "logs 10"},
        ParsedCase{{"logs", "--lines", "9223372036854775807"}, {}, "logs 9223372036854775807"},
        ParsedCase{{"logs", "-n-9223372036854775808"}, {}, "logs -9223372036854775808"}));

struct UsageErrorCase {
  Words words;
  const char* mentions;  // the error names this, e.g. the option and the value
};

void PrintTo(const UsageErrorCase& c, std::ostream* out) {
  *out << joined(c.words);
}

class UsageError : public testing::TestWithParam<UsageErrorCase> {};

// Standard output must stay empty, so that a script reading it never takes an error for a result.
// Beyond the offending word, the message has to show the usage line and point to --help.
TEST_P(UsageError, GoesToStandardErrorWithStatus2) {
  const auto& c = GetParam();
  CliExit exit = exit_of(c.words);
  EXPECT_EQ(exit.status, 2) << joined(c.words);
  EXPECT_EQ(exit.out, "") << joined(c.words);
  EXPECT_NE(exit.err.find(c.mentions), std::string::npos) << joined(c.words) << "\n" << exit.err;
  EXPECT_NE(exit.err.find("Usage: arko_books_viewer"), std::string::npos) << exit.err;
  EXPECT_NE(exit.err.find("--help"), std::string::npos) << exit.err;
}

// The word named is the one that doesn't fit where it stands: "extra" after a complete status
// command, "nope" as the subject of help.
INSTANTIATE_TEST_SUITE_P(Words, UsageError,
                         testing::Values(UsageErrorCase{{"bogus"}, "bogus"},
                                         // Exact names only: no other letter case, no prefixes.
                                         UsageErrorCase{{"Serve"}, "Serve"},
                                         UsageErrorCase{{"LOGS"}, "LOGS"},
                                         UsageErrorCase{{"ser"}, "ser"},
                                         UsageErrorCase{{"stat"}, "stat"},
                                         UsageErrorCase{{"status", "extra"}, "extra"},
                                         UsageErrorCase{{"run", "stop"}, "stop"},
                                         UsageErrorCase{{"help", "nope"}, "nope"},
                                         UsageErrorCase{{"help", "Logs"}, "Logs"}));

// An option is known only to its own command: --socket fails at the top level and after logs, and
// --version fails after logs. A following word that looks like an option is not taken as the
// value, so "--socket --help" is a missing value and not a call for help. Giving an option twice
// is an error, not a case of the last one winning.
INSTANTIATE_TEST_SUITE_P(
    Options, UsageError,
    testing::Values(UsageErrorCase{{"--socket", "/s"}, "--socket"},
                    UsageErrorCase{{"logs", "--socket", "/s"}, "--socket"},
                    UsageErrorCase{{"-n", "5"}, "-n"},
                    UsageErrorCase{{"serve", "--lines", "5"}, "--lines"},
                    UsageErrorCase{{"logs", "--version"}, "--version"},
                    UsageErrorCase{{"logs", "--bogus"}, "--bogus"},
                    UsageErrorCase{{"serve", "--socket"}, "--socket"},
                    UsageErrorCase{{"serve", "--socket", "--help"}, "--socket"},
                    UsageErrorCase{{"serve", "--socket", "a", "--socket", "b"}, "--socket"},
                    UsageErrorCase{{"serve", "--socket=a", "--socket=b"}, "--socket"}));

// Errors about the option call it "--lines" even when it was typed as -n. In "-n=5" the rest of
// the word is the value, so "=5" is what fails to parse. The two long numbers lie one step beyond
// each end of the signed 64-bit range.
INSTANTIATE_TEST_SUITE_P(
    Lines, UsageError,
    testing::Values(
        UsageErrorCase{{"logs", "--lines"}, "--lines"}, UsageErrorCase{{"logs", "-n"}, "--lines"},
        UsageErrorCase{{"logs", "--lines="}, "--lines"},
        // A separate word starting with '-' is an option, not the value.
        UsageErrorCase{{"logs", "--lines", "-5"}, "--lines"},
        UsageErrorCase{{"logs", "-n", "-5"}, "--lines"},
        UsageErrorCase{{"logs", "-n", "abc"}, "abc"}, UsageErrorCase{{"logs", "-n", "1.5"}, "1.5"},
        UsageErrorCase{{"logs", "-n", "0x10"}, "0x10"}, UsageErrorCase{{"logs", "-n", " 5"}, " 5"},
        UsageErrorCase{{"logs", "-n", "9223372036854775808"}, "9223372036854775808"},
        UsageErrorCase{{"logs", "-n=5"}, "=5"},
        UsageErrorCase{{"logs", "--lines=-9223372036854775809"}, "-9223372036854775809"},
        UsageErrorCase{{"logs", "-n", "5", "-n", "6"}, "--lines"},
        UsageErrorCase{{"logs", "--lines=1", "-n2"}, "--lines"}));

TEST(Help, TopLevelListsTheSubcommandsInOrderAndTheLogFilter) {
  CliExit exit = exit_of({"--help"});
  EXPECT_EQ(exit.status, 0);
  EXPECT_EQ(exit.err, "");
  const std::string& help = exit.out;
  EXPECT_NE(help.find("Arko Books Viewer \u2014 read-only public UI"), std::string::npos) << help;
  EXPECT_NE(help.find("Usage: arko_books_viewer"), std::string::npos);
  EXPECT_NE(help.find("--version"), std::string::npos);
  EXPECT_NE(help.find("-V"), std::string::npos);
  // The search position moves forward only, so the list below fixes the order of the subcommands
  // as well as their presence.
  std::size_t at = 0;
  for (const char* line :
       {"run", "Start via tavik, stream logs, stop on Ctrl-C", "start",
        "Register with tavik and start in the background", "stop", "Stop the tavik-managed service",
        "serve", "Run the server process directly (internal \u2014 tavik calls this)", "status",
        "Show service status from tavik", "logs", "Show service logs from tavik", "help",
        "ARKO_LOG"}) {
    auto found = help.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n"
                                        << help;
    // Stays at the start of the match, which is enough to stop a later entry from being found
    // further up.
    at = found;
  }
  // The second spelling works when typed but is kept out of the list.
  EXPECT_EQ(help.find("_serve"), std::string::npos) << help;
}

TEST(Help, EverySpellingPrintsTheSameText) {
  // Each inner group holds spellings that must agree with each other; the groups themselves are
  // not compared.
  const std::vector<std::vector<Words>> same = {
      {{"--help"}, {"-h"}, {"help"}},
      {{"logs", "--help"}, {"logs", "-h"}, {"help", "logs"}},
      {{"serve", "--help"}, {"help", "serve"}},
  };
  for (const auto& group : same) {
    // The first spelling serves as the reference, so a change of wording in the help needs no
    // change here.
    CliExit first = exit_of(group.front());
    for (const auto& words : group) {
      CliExit exit = exit_of(words);
      EXPECT_EQ(exit.status, 0) << joined(words);
      EXPECT_EQ(exit.err, "") << joined(words);
      EXPECT_EQ(exit.out, first.out) << joined(words);
    }
  }
}

TEST(Help, OfSubcommandsShowsTheirOptions) {
  struct Case {
    Words words;
    std::vector<const char*> shows;
  };
  // The texts are looked for anywhere in the output, in no set order. The "100" for logs is the
  // default count, and ARKO_BOOKS_SOCKET has to be named in the help of both spellings of serve.
  const Case cases[] = {
      {{"help", "logs"},
       {"Show service logs from tavik", "-n", "--lines", "LINES", "Number of log lines to fetch",
        "100"}},
      {{"help", "serve"},
       {"Run the server process directly (internal \u2014 tavik calls this)", "--socket", "SOCKET",
        "Arko Books server Unix socket path", "ARKO_BOOKS_SOCKET"}},
      {{"_serve", "--help"}, {"--socket", "SOCKET", "ARKO_BOOKS_SOCKET"}},
      {{"status", "--help"}, {"Show service status from tavik"}},
  };
  for (const auto& c : cases) {
    CliExit exit = exit_of(c.words);
    EXPECT_EQ(exit.status, 0) << joined(c.words);
    for (const char* text : c.shows)
      EXPECT_NE(exit.out.find(text), std::string::npos)
          << joined(c.words) << " lacks " << text << "\n"
          << exit.out;
    // The log filter is explained in the top-level help alone.
    EXPECT_EQ(exit.out.find("ARKO_LOG"), std::string::npos) << joined(c.words);
  }
}

TEST(Version, PrintsNameAndVersion) {
  for (const Words& words : {Words{"-V"}, Words{"--version"}}) {
    CliExit exit = exit_of(words);
    EXPECT_EQ(exit.status, 0);
    // Compared in full, including the line end, so a new version number has to be entered here
    // too.
    EXPECT_EQ(exit.out, "arko_books_viewer 0.1.0\n");
    EXPECT_EQ(exit.err, "");
  }
}

}  // namespace
