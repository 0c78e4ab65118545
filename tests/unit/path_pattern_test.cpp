// Route patterns on their own: which raw paths each kind of segment takes, what the
// parameters hold, and which pattern wins where several match.

#include "src/server/path_pattern.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using viewer::PathPattern;
using viewer::RawParams;
using Params = std::vector<std::pair<std::string, std::string>>;

// The optional keeps two outcomes apart: Params{} is a match that yields no parameters, while
// nullopt is a path the pattern must refuse.
struct MatchCase {
  const char* pattern;
  const char* path;
  std::optional<Params> params;  // nullopt: no match
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MatchCase. A failing case then prints as "/health ~ /Health" instead of raw bytes.
void PrintTo(const MatchCase& c, std::ostream* out) {
  *out << c.pattern << " ~ " << c.path;
}

class PatternMatching : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatching, TakesExactlyTheRightPaths) {
  const MatchCase& c = GetParam();
  PathPattern pattern(c.pattern);
  // The leftover entry proves that a successful match replaces the old contents instead of
  // appending: for "/health" the expected list is empty, so a surviving "stale" pair would fail
  // the case. What a refused match leaves in raw is not checked.
  RawParams raw{{"stale", "value"}};
  bool matched = pattern.match(c.path, raw);
  // Has to be fatal on a mismatch, because *c.params below may be read only when the optional
  // holds a value.
  ASSERT_EQ(matched, c.params.has_value());
  if (!matched) return;
  Params got;
  // Copied into plain string pairs so that one comparison covers names, values and their order
  // from left to right in the pattern.
  for (const auto& [name, value] : raw) got.emplace_back(name, value);
  EXPECT_EQ(got, *c.params);
}

// The name generator uses the index, as in case_0, because test names may hold only letters,
// digits and underscores, which rules out the slashes and braces of the patterns.
INSTANTIATE_TEST_SUITE_P(Cases, PatternMatching,
                         ::testing::Values(
                             // Literals: whole segments, no trailing slash, case as written.
                             MatchCase{"/health", "/health", Params{}},
                             MatchCase{"/health", "/health/", std::nullopt},
                             MatchCase{"/health", "/Health", std::nullopt},
                             MatchCase{"/health", "/healthz", std::nullopt},
                             MatchCase{"/", "/", Params{}}, MatchCase{"/", "", std::nullopt},
                             MatchCase{"/library/", "/library/", Params{}},
                             MatchCase{"/library/", "/library", std::nullopt},
                             MatchCase{"/health", "health", std::nullopt},
                             // Parameters: one non-empty segment, still percent-encoded.
                             MatchCase{"/book/{name}", "/book/a%20b", Params{{"name", "a%20b"}}},
                             MatchCase{"/book/{name}", "/book/", std::nullopt},
                             MatchCase{"/book/{name}", "/book/a/b", std::nullopt},
                             MatchCase{"/book/{name}", "/book/a%2Fb", Params{{"name", "a%2Fb"}}},
                             MatchCase{"/book/{name}/pdf", "/book/x/pdf", Params{{"name", "x"}}},
                             MatchCase{"/book/{name}/pdf", "/book//pdf", std::nullopt},
                             // Catch-alls: the non-empty rest, slashes and empty segments included.
                             MatchCase{"/api/{*rest}", "/api/a/b/", Params{{"rest", "a/b/"}}},
                             MatchCase{"/api/{*rest}", "/api//x", Params{{"rest", "/x"}}},
                             MatchCase{"/api/{*rest}", "/api/", std::nullopt},
                             MatchCase{"/api/{*rest}", "/api", std::nullopt},
                             MatchCase{"/book/{name}/page/{*path}", "/book/b/page/ch/1.md",
                                       Params{{"name", "b"}, {"path", "ch/1.md"}}}),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

TEST(PatternSegments, AreReadByKind) {
  PathPattern pattern("/book/{name}/page/{*path}");
  const auto& segments = pattern.segments();
  // Fatal, since the checks below index up to segments[3]. The leading slash makes no segment of
  // its own, and the text of a parameter or catch-all is its bare name, without braces or star.
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0].kind, PathPattern::Kind::literal);
  EXPECT_EQ(segments[0].text, "book");
  EXPECT_EQ(segments[1].kind, PathPattern::Kind::param);
  EXPECT_EQ(segments[1].text, "name");
  EXPECT_EQ(segments[3].kind, PathPattern::Kind::catch_all);
  EXPECT_EQ(segments[3].text, "path");
}

// A negative result means the first pattern is preferred. Only the kinds of segments count:
// "/book/{name}/pdf" and "/book/{name}/page/{*path}" compare as 0, although the second is longer,
// because their first three segments are literal, parameter, literal in both.
TEST(PatternPrecedence, LiteralBeatsParameterBeatsCatchAllAtTheFirstDifference) {
  struct Case {
    const char *first, *second;
    int sign;  // of first.compare_precedence(second)
  };
  const Case cases[] = {
      {"/library/x", "/library/{ns}", -1},
      {"/library/{ns}", "/library/x", 1},
      {"/pdf/convert", "/pdf/{hash}", -1},
      {"/pdf/{hash}", "/pdf/{*rest}", -1},
      {"/book/{name}/pdf", "/book/{name}/page/{*path}", 0},  // differ only in literals
      {"/a/{b}", "/a/{c}", 0},
  };
  for (const auto& c : cases) {
    int result = PathPattern(c.first).compare_precedence(PathPattern(c.second));
    // Reduces the result to -1, 0 or 1, so the test relies on its sign alone: 5 gives 1 - 0 = 1
    // and -3 gives 0 - 1 = -1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.first << " vs " << c.second;
  }
}

}  // namespace
