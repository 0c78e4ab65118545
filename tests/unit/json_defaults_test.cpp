/*
 * Checks the readers that take a value from a JSON node only when it has the wanted type, giving
 * nullopt or the caller's default otherwise, and string_params, which builds an object from name
 * and value pairs.
 */
#include "src/handlers/pages/json_defaults.hpp"

#include <gtest/gtest.h>

#include "tests/unit/books_answers.hpp"

namespace viewer {
namespace {

using nlohmann::json;

// The stored number type decides, not the value: 3.0 and 1e2 are whole but parse as floating
// point. 18446744073709551616 is one above UINT64_MAX, so it parses as floating point too.
TEST(U64Value, OnlyNonNegativeIntegersCount) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> expected;
  };
  const Case cases[] = {
      {"0", 0},
      {"7", 7},
      {"18446744073709551615", UINT64_MAX},
      {"-1", std::nullopt},
      {"2.5", std::nullopt},
      {"3.0", std::nullopt},
      {"1e2", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"\"3\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(u64_value(test::node_of(json::parse(c.text))), c.expected) << c.text;
  // Parsing "5" would store an unsigned number, so the signed form needs its own check.
  EXPECT_EQ(u64_value(test::node_of(json(5))), 5u);  // built as a signed integer
  EXPECT_EQ(u64_value(test::node_of(json(-5))), std::nullopt);
}

TEST(MembersWithDefaults, AnotherTypeCountsAsAbsent) {
  auto value = test::node_of(
      json::parse(R"({"s": "text", "empty": "", "n": 4, "b": true, "a": [1], "null": null})"));
  EXPECT_EQ(string_or(value, "s", "d"), "text");
  // A present empty string is a value and does not give way to the default.
  EXPECT_EQ(string_or(value, "empty", "d"), "");
  EXPECT_EQ(string_or(value, "n", "d"), "d");
  EXPECT_EQ(string_or(value, "missing", "d"), "d");
  EXPECT_EQ(u64_or(value, "n", 9), 4u);
  EXPECT_EQ(u64_or(value, "s", 9), 9u);
  EXPECT_TRUE(bool_or(value, "b", false));
  EXPECT_FALSE(bool_or(value, "n", false));
  EXPECT_TRUE(array_member(value, "a"));
  EXPECT_FALSE(array_member(value, "s"));
  EXPECT_EQ(string_member(value, "null"), std::nullopt);
  // Looking up a member in something that is not an object gives the default and does not throw.
  for (const char* other : {"[\"s\"]", "\"s\"", "null", "3"})
    EXPECT_EQ(string_or(test::node_of(json::parse(other)), "s", "d"), "d") << other;
}

TEST(StringParams, BuildsAnObjectOfStrings) {
  EXPECT_EQ(string_params("name", "b"), json::parse(R"({"name": "b"})"));
  EXPECT_EQ(string_params("book", "b", "page", "p/q"),
            json::parse(R"({"book": "b", "page": "p/q"})"));
}

}  // namespace
}  // namespace viewer
