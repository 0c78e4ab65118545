// The real binary's help, version and usage errors: streams and exit statuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/viewer_process.hpp"

namespace {

using support::ViewerProcess;
using Words = std::vector<std::string>;

// What is left of a viewer that has ended, with socket_created telling whether its listening
// socket was there at that point.
struct Finished {
  std::string out, err;
  support::ExitStatus status;
  bool socket_created = false;
};

Finished run_viewer(const Words& args, const ViewerProcess::Env& env = {}) {
  ViewerProcess viewer;
  viewer.start(args, env);
  // Waiting comes before reading the streams, so that the texts are complete. A viewer that does
  // not end is recorded as a failure, and a default status stands in for the missing one.
  auto status = viewer.wait_exit();
  EXPECT_TRUE(status.has_value()) << "still running";
  return Finished{viewer.stdout_text(), viewer.stderr_text(),
                  status.value_or(support::ExitStatus{}),
                  std::filesystem::exists(viewer.socket_path())};
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct CliCase {
  const char* name;
  Words args;
  ViewerProcess::Env env;
  int status;
  const char* out_has;  // nullptr: nothing on standard output
  const char* err_has;  // nullptr: nothing on standard error
};

class CommandLine : public testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, WritesToTheRightStreamAndExits) {
  const auto& c = GetParam();
  Finished run = run_viewer(c.args, c.env);
  // A process ended by a signal has no exit code to compare, so the test stops here and shows the
  // signal.
  ASSERT_TRUE(run.status.exited) << "signal " << run.status.signal << "\n" << run.err;
  EXPECT_EQ(run.status.code, c.status) << run.err;
  // Expected text may stand anywhere in the stream, but nullptr demands that the stream be empty.
  // Each case thus also proves that nothing went to the wrong stream.
  if (c.out_has)
    EXPECT_NE(run.out.find(c.out_has), std::string::npos) << run.out;
  else
    EXPECT_EQ(run.out, "");
  if (c.err_has)
    EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
  else
    EXPECT_EQ(run.err, "");
  EXPECT_FALSE(run.socket_created) << "the server started";
}

// Help and version leave with 0 and write only to standard output; usage errors leave with 2 and
// write only to standard error. The last argument names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    testing::Values(
        CliCase{"help", {"--help"}, {}, 0, "Usage: arko_books_viewer", nullptr},
        CliCase{"short_help", {"-h"}, {}, 0, "ARKO_LOG", nullptr},
        CliCase{"help_subcommand", {"help"}, {}, 0, "Show service logs from tavik", nullptr},
        CliCase{"help_logs", {"help", "logs"}, {}, 0, "--lines", nullptr},
        CliCase{"logs_help", {"logs", "--help"}, {}, 0, "Number of log lines to fetch", nullptr},
        CliCase{"serve_help", {"serve", "--help"}, {}, 0, "ARKO_BOOKS_SOCKET", nullptr},
        // The filter is never reported, not even when it cannot be used.
        CliCase{
            "help_bad_filter", {"--help"}, {{"ARKO_LOG", "verbose,warn"}}, 0, "Usage:", nullptr},
        CliCase{"help_filter_not_utf8", {"--help"}, {{"ARKO_LOG", "\xff"}}, 0, "Usage:", nullptr},
        CliCase{"version", {"--version"}, {}, 0, "arko_books_viewer 0.1.0\n", nullptr},
        CliCase{"unknown_subcommand", {"bogus"}, {}, 2, nullptr, "bogus"},
        CliCase{"capitalised_subcommand", {"Serve"}, {}, 2, nullptr, "--help"},
        CliCase{"socket_without_serve", {"--socket", "/x.sock"}, {}, 2, nullptr, "--socket"},
        CliCase{"separate_negative_lines", {"logs", "--lines", "-5"}, {}, 2, nullptr, "--lines"},
        CliCase{"lines_not_a_number", {"logs", "-n", "many"}, {}, 2, nullptr, "many"},
        CliCase{"lines_twice", {"logs", "-n", "1", "-n", "2"}, {}, 2, nullptr, "--lines"},
        CliCase{"socket_without_value", {"serve", "--socket"}, {}, 2, nullptr, "Usage:"}),
    [](const auto& info) { return std::string(info.param.name); });

// The table looks only for a part of the output; here the whole output must match, for both
// spellings.
TEST(CommandLineOutput, VersionIsExactlyOneLine) {
  for (const Words& args : {Words{"-V"}, Words{"--version"}}) {
    Finished run = run_viewer(args);
    EXPECT_EQ(run.out, "arko_books_viewer 0.1.0\n");
  }
}

TEST(CommandLineOutput, HelpSubcommandMatchesHelpOption) {
  EXPECT_EQ(run_viewer({"help", "logs"}).out, run_viewer({"logs", "--help"}).out);
  EXPECT_EQ(run_viewer({"help"}).out, run_viewer({"--help"}).out);
}

// No arguments at all also means serve. An empty value in "--socket=" is accepted, whereas the
// table above refuses "--socket" with no value. The books socket paths given here need not lead to
// a server, since starting does not depend on one.
TEST(CommandLineServe, EverySpellingOfServeStartsTheServer) {
  for (const Words& args : {Words{}, Words{"serve"}, Words{"_serve", "--socket", "/nowhere.sock"},
                            Words{"serve", "--socket="}}) {
    // A new viewer for each spelling, so a socket left by the previous round cannot satisfy the
    // wait.
    ViewerProcess viewer;
    viewer.start(args, {{"ARKO_BOOKS_SOCKET", "/env.sock"}});
    EXPECT_TRUE(viewer.wait_for_socket()) << args.size() << " words\n" << viewer.stderr_text();
  }
}

}  // namespace
