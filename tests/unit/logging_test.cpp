/*
 * Checks the log filter, the line format, the logging macro and the installation of the logger. A
 * filter text is parsed into directives, of which passes lets one decide for each record, while
 * max_level gives the upper bound over all of them. The macro compares a record's level with such
 * a bound, kept in a process-wide variable, before it builds the message. Most tests are tables in
 * which a case struct feeds a parameterised test.
 */
#include "src/base/logging.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace std::chrono;
using viewer::log::Directive;
using viewer::log::Filter;
using viewer::log::Level;

// Has to stand above default_filter, which uses it: objects at namespace scope in one file are
// initialised in the order of their definitions.
const std::string own{viewer::log::own_target};

// A directive without a target applies to every target.
Directive bare(Level level) {
  return {std::nullopt, level};
}
Directive on(std::string target, Level level) {
  return {std::move(target), level};
}
const Filter default_filter{{on(own, Level::info), bare(Level::warn)}};

struct FilterCase {
  // Becomes part of the test name, so it must be unique in its table and use only letters, digits
  // and underscores.
  const char* name;
  // nullopt stands for an unset variable, which differs from an empty one: unset gives the
  // default, empty gives no directives.
  std::optional<std::string> value;
  Filter expected;
};

class ParseFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(ParseFilter, GivesDirectivesOrTheDefault) {
  EXPECT_EQ(viewer::log::parse_filter(GetParam().value), GetParam().expected);
}

// Empty and blank pieces are skipped, so ",," leaves a filter without directives, which passes
// nothing. One invalid piece discards the whole text: "verbose,warn" gives the default and not
// just warn. Level words ignore case, and blanks around a piece are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseFilter,
    testing::Values(FilterCase{"unset", std::nullopt, default_filter},
                    FilterCase{"not_utf8", "debug\xff", default_filter},
                    FilterCase{"empty_passes_nothing", "", Filter{}},
                    FilterCase{"only_commas_pass_nothing", ",,", Filter{}},
                    FilterCase{"blank_pieces_pass_nothing", " , ", Filter{}},
                    FilterCase{"bare_level", "debug", Filter{{bare(Level::debug)}}},
                    FilterCase{"level_word_any_case", "DeBuG", Filter{{bare(Level::debug)}}},
                    FilterCase{"off", "off", Filter{{bare(Level::off)}}},
                    FilterCase{"target_and_level", own + "=trace", Filter{{on(own, Level::trace)}}},
                    FilterCase{"empty_pieces_skipped", "error,,x=debug,",
                               Filter{{bare(Level::error), on("x", Level::debug)}}},
                    FilterCase{"blanks_around_pieces", " warn , x=info ",
                               Filter{{bare(Level::warn), on("x", Level::info)}}},
                    FilterCase{"the_default_text", "arko_books_viewer=info,warn", default_filter},
                    FilterCase{"unknown_level_next_to_valid", "verbose,warn", default_filter},
                    FilterCase{"unknown_level_of_target", own + "=loud", default_filter},
                    FilterCase{"numeric_level", "3", default_filter},
                    FilterCase{"empty_target", "=info", default_filter},
                    FilterCase{"empty_level", "x=", default_filter},
                    FilterCase{"two_equals_signs", "x=y=info", default_filter}),
    [](const auto& info) { return std::string(info.param.name); });

struct MatchCase {
  const char* filter;
  Level level;
  const char* target;
  bool passes;
};

class FilterMatch : public testing::TestWithParam<MatchCase> {};

// The longest target that is a prefix of the record's target decides alone. With
// "arko=debug,arko_books_viewer=error" a warn record for arko_books_viewer is blocked, although
// the shorter directive would pass it. A bare level is the least specific, and without one a
// target that matches nothing never passes.
TEST_P(FilterMatch, MostSpecificDirectiveDecides) {
  const auto& c = GetParam();
  auto filter = viewer::log::parse_directives(c.filter);
  // parse_directives reports an unusable text instead of giving the default, so a typing error in
  // the table stops the test here.
  ASSERT_TRUE(filter.has_value());
  EXPECT_EQ(filter->passes(c.level, c.target), c.passes)
      << "filter \"" << c.filter << "\", target " << c.target << ", level " << int(c.level);
}

// The position in the text matters only between equally specific directives. Swapping a short and
// a long prefix changes nothing, but "x=debug,x=error" ends at error.
INSTANTIATE_TEST_SUITE_P(
    Table, FilterMatch,
    testing::Values(
        // The default: own records from info, everything else from warn.
        MatchCase{"arko_books_viewer=info,warn", Level::info, "arko_books_viewer", true},
        MatchCase{"arko_books_viewer=info,warn", Level::error, "arko_books_viewer", true},
        MatchCase{"arko_books_viewer=info,warn", Level::debug, "arko_books_viewer", false},
        MatchCase{"arko_books_viewer=info,warn", Level::info, "arko_books_viewer::server", true},
        MatchCase{"arko_books_viewer=info,warn", Level::warn, "other", true},
        MatchCase{"arko_books_viewer=info,warn", Level::info, "other", false},
        MatchCase{"arko_books_viewer=info,warn", Level::info, "arko", false},
        // A bare level covers every target.
        MatchCase{"debug", Level::debug, "arko_books_viewer", true},
        MatchCase{"debug", Level::debug, "other", true},
        MatchCase{"debug", Level::trace, "other", false},
        // Target prefixes, the longer one wins; no bare level: other targets never pass.
        MatchCase{"arko=debug", Level::debug, "arko_books_viewer", true},
        MatchCase{"arko=debug", Level::error, "other", false},
        MatchCase{"arko=debug,arko_books_viewer=error", Level::warn, "arko_books_viewer", false},
        MatchCase{"arko_books_viewer=error,arko=debug", Level::error, "arko_books_viewer", true},
        MatchCase{"arko_books_viewer=error,arko=debug", Level::debug, "arko_books", true},
        MatchCase{"trace,arko_books_viewer=off", Level::error, "arko_books_viewer", false},
        // Among equally specific directives the later one wins.
        MatchCase{"x=debug,x=error", Level::debug, "x", false},
        MatchCase{"error,debug", Level::debug, "x", true},
        MatchCase{"off", Level::error, "arko_books_viewer", false},
        MatchCase{"", Level::error, "arko_books_viewer", false}));

// The maximum covers all targets, so "warn,x=trace" gives trace although only x goes that far. No
// directives at all count as off.
TEST(FilterMaxLevel, IsTheMostVerboseDirective) {
  EXPECT_EQ(default_filter.max_level(), Level::info);
  EXPECT_EQ(Filter{}.max_level(), Level::off);
  EXPECT_EQ(viewer::log::parse_filter("off").max_level(), Level::off);
  EXPECT_EQ(viewer::log::parse_filter("warn,x=trace").max_level(), Level::trace);
}

// Any non-empty text turns colour off, so "0" works like "1". An empty value, or one that is not
// valid UTF-8, counts as unset.
TEST(Colour, OffOnlyForANonEmptyUtf8NoColor) {
  EXPECT_TRUE(viewer::log::colour_enabled(std::nullopt));
  EXPECT_TRUE(viewer::log::colour_enabled(""));
  EXPECT_TRUE(viewer::log::colour_enabled("\xff"));
  EXPECT_FALSE(viewer::log::colour_enabled("1"));
  EXPECT_FALSE(viewer::log::colour_enabled("0"));
}

struct LineCase {
  Level level;
  const char* message;
  bool colour;
  const char* expected;
};

class FormatLine : public testing::TestWithParam<LineCase> {};

// 2026-01-02T03:04:05.000678Z: every field needs its zero padding.
const auto fixed_time = sys_days{year{2026} / 1 / 2} + hours{3} + minutes{4} + seconds{5} +
                        microseconds{678} + nanoseconds{999};

// The 999 nanoseconds in the fixed time are cut off and not rounded, so the fraction ends in 678.
// Level names are padded on the left to five characters, hence the two spaces before INFO.
TEST_P(FormatLine, TimeLevelMessage) {
  const auto& c = GetParam();
  // format_line must append to the line and keep what it already holds.
  std::string line = "kept|";
  viewer::log::format_line(line, fixed_time, c.level, c.message, c.colour);
  EXPECT_EQ(line, std::string("kept|") + c.expected);
}

// With colour, the time is dim and the level has its own colour, each followed by a reset, and the
// padding blank lies inside the coloured part. The message stays plain. An empty message still
// leaves the blank after the level.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatLine,
    testing::Values(LineCase{Level::trace, "t", false, "2026-01-02T03:04:05.000678Z TRACE t\n"},
                    LineCase{Level::debug, "d", false, "2026-01-02T03:04:05.000678Z DEBUG d\n"},
                    LineCase{Level::info, "Listening", false,
                             "2026-01-02T03:04:05.000678Z  INFO Listening\n"},
                    LineCase{Level::warn, "w", false, "2026-01-02T03:04:05.000678Z  WARN w\n"},
                    LineCase{Level::error, "e", false, "2026-01-02T03:04:05.000678Z ERROR e\n"},
                    LineCase{Level::info, "", false, "2026-01-02T03:04:05.000678Z  INFO \n"},
                    LineCase{Level::info, "  Socket: /x", false,
                             "2026-01-02T03:04:05.000678Z  INFO   Socket: /x\n"},
                    LineCase{Level::info, "m", true,
                             "\x1b[2m2026-01-02T03:04:05.000678Z\x1b[0m \x1b[32m INFO\x1b[0m m\n"},
                    LineCase{Level::error, "", true,
                             "\x1b[2m2026-01-02T03:04:05.000678Z\x1b[0m \x1b[31mERROR\x1b[0m \n"}));

// nullopt means that no time could be given. The placeholder then takes the position and the dim
// style of the time stamp.
TEST(FormatLineClock, UnknownTimeStandsInForTheTimeStamp) {
  std::string plain, coloured;
  viewer::log::format_line(plain, std::nullopt, Level::warn, "m", false);
  viewer::log::format_line(coloured, std::nullopt, Level::warn, "m", true);
  EXPECT_EQ(plain, "<unknown time>  WARN m\n");
  EXPECT_EQ(coloured, "\x1b[2m<unknown time>\x1b[0m \x1b[33m WARN\x1b[0m m\n");
}

// Both calls append to one string. A whole second still gets six decimals, and 999999 microseconds
// must not carry over into the next day.
TEST(FormatLineClock, EpochAndEndOfDay) {
  std::string line;
  viewer::log::format_line(line, sys_days{year{1970} / 1 / 1}, Level::info, "", false);
  viewer::log::format_line(
      line,
      sys_days{year{2099} / 12 / 31} + hours{23} + minutes{59} + seconds{59} + microseconds{999999},
      Level::info, "", false);
  EXPECT_EQ(line,
            "1970-01-01T00:00:00.000000Z  INFO \n"
            "2099-12-31T23:59:59.999999Z  INFO \n");
}

TEST(LogMacro, BuildsNoMessageMoreVerboseThanTheMaximumLevel) {
  // The maximum is shared by the whole process, so the old value is saved here and put back at the
  // end for the tests that follow.
  int saved = viewer::log::detail::max_level.exchange(static_cast<int>(Level::info));
  int built = 0;
  // The counter shows whether the macro evaluated its argument. Debug is more verbose than info,
  // so the count stays 0, and the info record raises it to 1.
  auto message = [&] {
    ++built;
    return std::string("m");
  };
  ARKO_LOG(Level::debug, message());
  EXPECT_EQ(built, 0);
  ARKO_LOG(Level::info, message());  // no sink in this process: nothing is written
  EXPECT_EQ(built, 1);
  viewer::log::detail::max_level = saved;
}

TEST(InstallDeathTest, SecondInstallAborts) {
  // The threadsafe style runs the statement in a freshly started copy of the test program. The
  // first install therefore happens only in that child, and the other tests still run without a
  // sink.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        viewer::log::install();
        viewer::log::install();
      },
      "Unable to install global subscriber");
}

}  // namespace
