// Log lines of the running server under ARKO_LOG and NO_COLOR: the start-up banner
// (info) and the line about a failed connection (debug).

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_process.hpp"

namespace {

using support::RawUnixClient;
using support::ViewerProcess;

// Starts the viewer with a chosen environment, provokes a failed connection and compares the
// captured stdout line by line with a list built from the row's flags, after taking off colour
// codes and time stamps. Two tables feed that one test, one for the filter and one for colour. A
// separate test makes every write to stdout fail and looks for the notes on stderr instead. The
// split into lines gives no empty extra line for a final newline.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Removes the terminal's colour and style sequences, so "\x1b[32m INFO\x1b[0m" becomes " INFO" and
// one expected text serves rows with and without colour.
std::string without_escapes(const std::string& line) {
  static const std::regex escape("\x1b\\[[0-9;]*m");
  return std::regex_replace(line, escape, "");
}

// The environment is the input and the three flags are the expected outcome. The colour flag tells
// how lines would look, so it is true even in rows that print none.
struct LogCase {
  const char* name;
  ViewerProcess::Env env;
  bool banner;
  bool debug;
  bool colour;
};

class LogOutput : public testing::TestWithParam<LogCase> {};

TEST_P(LogOutput, FollowsFilterAndColour) {
  const auto& c = GetParam();
  ViewerProcess viewer;
  viewer.start({"serve"}, c.env);
  ASSERT_TRUE(viewer.wait_for_socket()) << viewer.stderr_text();

  // A malformed request: the server logs the failed connection at debug level before
  // it answers, and it accepted only after the banner, so both are written by now.
  auto client = RawUnixClient::connect(viewer.socket_path().string());
  ASSERT_TRUE(client.has_value()) << client.error();
  ASSERT_TRUE(client->send("NOT HTTP\r\n\r\n"));
  ASSERT_TRUE(client->read_until_close().has_value());

  const std::string out = viewer.stdout_text();
  // Holds for malformed filters too: falling back to the default must not leave a warning.
  EXPECT_EQ(viewer.stderr_text(), "");
  // Without any line there is nothing to colour, so the "warn" row, with colour true but banner
  // and debug false, expects no escape.
  EXPECT_EQ(out.find('\x1b') != std::string::npos, c.colour && (c.banner || c.debug)) << out;

  // Order matters: the banner comes first and the debug line last. Level names are padded to five
  // characters, hence the space before INFO but none before DEBUG.
  std::vector<std::string> expected;
  if (c.banner)
    expected = {" INFO ", " INFO Arko Books Viewer v0.1.0",
                " INFO   Socket: " + viewer.socket_path().string(), " INFO ",
                " INFO Listening on Unix socket (HTTP)"};
  if (c.debug) expected.push_back("DEBUG Unix socket connection error: ");

  static const std::regex stamp(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z )");
  auto lines = lines_of(out);
  // Has to stop the test on a mismatch, since the loop uses the index of a printed line to look up
  // the expected one.
  ASSERT_EQ(lines.size(), expected.size()) << out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string plain = without_escapes(lines[i]);
    std::smatch time;
    ASSERT_TRUE(std::regex_search(plain, time, stamp)) << plain;
    // The match refers into plain, which therefore has to outlive it; the text after the stamp is
    // copied out here.
    std::string rest = time.suffix();
    // Only the start of the debug line is fixed, as the error's details follow it. With banner and
    // debug that is the sixth line, i = 5.
    if (c.debug && i + 1 == lines.size())
      EXPECT_TRUE(rest.starts_with(expected[i])) << rest;
    else
      EXPECT_EQ(rest, expected[i]);
    if (c.colour) {
      EXPECT_TRUE(lines[i].starts_with("\x1b[")) << lines[i];
    }
  }
}

// Unset and empty differ: unset shows the banner, while an empty value hides everything.
// "arko=trace" works because a filter's target matches as a prefix of arko_books_viewer.
INSTANTIATE_TEST_SUITE_P(
    Filter, LogOutput,
    testing::Values(
        LogCase{"unset", {}, true, false, true},
        LogCase{"empty_passes_nothing", {{"ARKO_LOG", ""}}, false, false, true},
        LogCase{"only_commas_pass_nothing", {{"ARKO_LOG", ",,"}}, false, false, true},
        LogCase{"warn_hides_the_banner", {{"ARKO_LOG", "warn"}}, false, false, true},
        LogCase{"debug", {{"ARKO_LOG", "debug"}}, true, true, true},
        LogCase{"own_target_debug", {{"ARKO_LOG", "arko_books_viewer=debug"}}, true, true, true},
        LogCase{"target_prefix", {{"ARKO_LOG", "arko=trace"}}, true, true, true},
        LogCase{"other_target_only", {{"ARKO_LOG", "other=trace"}}, false, false, true},
        // One bad piece: the default applies, silently.
        LogCase{"bad_piece_gives_default", {{"ARKO_LOG", "debug,verbose"}}, true, false, true},
        LogCase{"not_utf8_gives_default", {{"ARKO_LOG", "debug\xff"}}, true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a value that is both non-empty and valid UTF-8 turns colour off. The last row shows that
// the filter works independently of it.
INSTANTIATE_TEST_SUITE_P(
    Colour, LogOutput,
    testing::Values(
        LogCase{"no_color_empty_keeps_colour", {{"NO_COLOR", ""}}, true, false, true},
        LogCase{"no_color_set", {{"NO_COLOR", "1"}}, true, false, false},
        LogCase{"no_color_not_utf8_keeps_colour", {{"NO_COLOR", "\xff"}}, true, false, true},
        LogCase{
            "no_color_with_debug", {{"NO_COLOR", "1"}, {"ARKO_LOG", "debug"}}, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogOutputFailure, AFailedWriteIsNotedAndTheServerGoesOn) {
  ViewerProcess viewer;
  // On Linux /dev/full opens normally, but every write to it fails as if the disk were full.
  viewer.send_stdout_to("/dev/full");
  viewer.start({"serve"});
  ASSERT_TRUE(viewer.wait_for_socket()) << viewer.stderr_text();

  auto client = RawUnixClient::connect(viewer.socket_path().string());
  ASSERT_TRUE(client.has_value()) << client.error();
  ASSERT_TRUE(client->send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto response = client->read_response();
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 200);

  // One note per lost banner line.
  auto notes = lines_of(viewer.stderr_text());
  // ARKO_LOG is unset and the request is well formed, so the five banner lines are the only ones
  // the viewer tries to write.
  ASSERT_EQ(notes.size(), 5u) << viewer.stderr_text();
  for (const auto& note : notes)
    EXPECT_NE(note.find("log line could not be written"), std::string::npos) << note;
}

}  // namespace
