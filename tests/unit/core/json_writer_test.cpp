// Compact writing of values built in code.

#include "core/json/json_writer.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using arko::json::Value;
using arko::json::write_compact;

// Builds values in code and compares the text from write_compact with a fixed string or with the
// library's own dump, covering key order, escapes, invalid UTF-8 and special numbers.
TEST(JsonWriter, SortsKeysAtEveryLevelAndNeverThrows) {
  Value value = {
      {"params", {{"page", "p1"}, {"book", "b"}}}, {"method", "books.getPage"}, {"id", 1}};
  EXPECT_EQ(write_compact(value),
            R"({"id":1,"method":"books.getPage","params":{"book":"b","page":"p1"}})");

  Value bad = std::string(
      "a\xFF"
      "b\n\x01");
  EXPECT_EQ(write_compact(bad),
            "\"a\xEF\xBF\xBD"
            "b\\n\\u0001\"");

  // The text already in the buffer must survive, since the two-argument form appends.
  std::string out = "prefix:";
  write_compact(Value(nullptr), out);
  EXPECT_EQ(out, "prefix:null");
}

TEST(JsonWriter, WritesWhatTheLibraryWrites) {
  const Value cases[] = {
      std::string("quote \" backslash \\ slash / \b\f\n\r\t \x01\x1F\x7F"),
      std::string("caf\xC3\xA9 \xF0\x9F\x98\x80 <&>"),
      std::string("cut \xE2\x82 then \xC3"),
      std::string("\0", 1),
      Value::parse(R"({"k\u00e9y":[1,-2,18446744073709551615,-9223372036854775808],"z":{}})"),
      Value::parse("[1.0, 0.1, 1e100, -0.0, 5e-324, [], {}, true, false, null]"),
      Value(std::numeric_limits<double>::infinity()),
  };
  // Both sides get the same Value, so a difference can come only from the writing; dump is set to
  // be compact and to replace broken UTF-8.
  for (const auto& value : cases) {
    EXPECT_EQ(write_compact(value), value.dump(-1, ' ', false, Value::error_handler_t::replace));
  }
}

}  // namespace
