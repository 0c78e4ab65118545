// JSON reading with the reader's descriptions, and compact writing.

#include "core/json/json_reader.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using arko::json::parse;
using arko::json::Value;
using arko::json::write_compact;

// Checks parse, which turns a text into a Value or a description of the fault, and write_compact,
// which turns a Value back into text. Faults are compared by their exact message and place. Good
// texts are compared with an expected compact form or with what the JSON library's own parse and
// dump make of the same input. The helper nested supplies the depths around the nesting limit,
// where 127 levels are read and 128 are refused.
std::string nested(std::size_t levels, std::string_view inner = "") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

// The messages tell apart what the reader was waiting for: `[1` ends inside a list, but `[1,` ends
// where a value must follow. A fault in the syntax goes before one in the next value, so `[1
// 1e400]` complains of the missing comma at column 4 and not of the number's range.
TEST(JsonReader, DescribesEachFaultWithItsPlace) {
  struct Case {
    std::string text;
    std::string description;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"<html>", "expected value at line 1 column 1"},
      {"\n\n  <p>", "expected value at line 3 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"1 123456", "trailing characters at line 1 column 3"},
      {"\"a\" \"unterminated", "trailing characters at line 1 column 5"},
      {"[1,2]\n x", "trailing characters at line 2 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"tx", "expected ident at line 1 column 2"},
      {"[tx", "expected ident at line 1 column 3"},
      {"[x", "expected value at line 1 column 2"},
      {"[true false]", "expected `,` or `]` at line 1 column 7"},
      {"{\"a\":1,\"b\"}", "expected `:` at line 1 column 11"},
      {"-x", "invalid number at line 1 column 2"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"a\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"[\"\\ud800\"]", "lone leading surrogate in hex escape at line 1 column 9"},
      {"\"\\", "EOF while parsing a value at line 1 column 2"},
      {"\"\\u12", "EOF while parsing a value at line 1 column 5"},
      {"\"\xC3", "EOF while parsing a value at line 1 column 2"},
      {"\"\\ud800\n\"", "lone leading surrogate in hex escape at line 2 column 0"},
      {"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
      {"[\"\xE0\x80\"]", "invalid unicode code point at line 1 column 4"},
      {"[1-", "EOF while parsing a value at line 1 column 3"},
      {"[1 -x]", "invalid number at line 1 column 5"},
      {"[1 1e400]", "expected `,` or `]` at line 1 column 4"},
      {"{tx}", "key must be a string at line 1 column 3"},
      {"01", "trailing characters at line 1 column 2"},
      {nested(128), "recursion limit exceeded at line 1 column 128"},
      {"{\"a\":" + nested(127), "recursion limit exceeded at line 1 column 132"},
      {"[\"[[[\"," + nested(127), "recursion limit exceeded at line 1 column 134"},
  };
  for (const auto& c : cases) {
    // parse hands a fault back as a value, with error() holding its description, so no exception
    // has to be caught in this loop.
    auto result = parse(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error(), c.description) << c.text;
  }
}

// Whitespace on both sides of the value is skipped, but a second value would be a fault. The two
// 64-bit cases are the largest unsigned and the smallest signed integer, which must come back
// digit for digit and not rounded through a double.
TEST(JsonReader, ReadsOneValueWithWhitespaceAround) {
  struct Case {
    std::string text;
    std::string compact;
  } cases[] = {
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"x\":1}}\n",
       R"({"id":1,"jsonrpc":"2.0","result":{"x":1}})"},
      {" \t\r\n[1, 2]\r\n", "[1,2]"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {"1e2", "100.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {R"("\u00e9\/")", "\"\xC3\xA9/\""},
      {nested(127, "1"), nested(127, "1")},
  };
  for (const auto& c : cases) {
    auto result = parse(c.text);
    ASSERT_TRUE(result) << c.text << ": " << result.error();
    EXPECT_EQ(write_compact(*result), c.compact) << c.text;
  }
}

// The fast path and the one-pass reader must agree with the library on every value
// both take, numbers at the edges of their types included.
TEST(JsonReader, ReadsEachValueAsTheLibraryDoes) {
  // The integers sit on both sides of each change of type: 9223372036854775807 is the last signed
  // one, 9223372036854775808 needs the unsigned type, and 18446744073709551616 and
  // -9223372036854775809 fit neither, so they become doubles. The surrogate pair and the raw four
  // bytes of the same character must both give that one character.
  const std::string cases[] = {
      "0",
      "-0",
      "-0.0",
      "1E+2",
      "5e-324",
      "1.7976931348623157e308",
      "9223372036854775807",
      "9223372036854775808",
      "18446744073709551616",
      "-9223372036854775809",
      "123456789012345678901234567890",
      R"("\ud83d\ude00 \u0000 \t")",
      "\"\xF0\x9F\x98\x80\"",
      R"({"b":{},"a":[],"c":[null,true,false,"x",1.5]})",
      nested(124, R"({"a":[{}]})"),  // 127 levels
  };
  for (const auto& text : cases) {
    auto result = parse(text);
    ASSERT_TRUE(result) << text << ": " << result.error();
    // The library's parse throws on a bad text, so it runs after the assertion that our reader
    // took the text.
    Value expected = Value::parse(text);
    EXPECT_EQ(*result, expected) << text;
    // Equality alone is too weak, because the library compares numbers by value across their
    // types: 7 equals 7.0, and 0.0 equals -0.0. The written text shows such a difference.
    EXPECT_EQ(write_compact(*result), write_compact(expected)) << text;
  }
  // Numbers without a sign stay unsigned, as the library keeps them.
  EXPECT_TRUE(parse("7")->is_number_unsigned());
  // is_number_integer() is also true for unsigned numbers, so the second condition is what proves
  // that -7 is kept as signed.
  EXPECT_TRUE(parse("-7")->is_number_integer() && !parse("-7")->is_number_unsigned());
}

// The keys are given as params, method, id and must come out as id, method, params, with book
// before page in the inner object. Bytes that are not valid UTF-8 must be replaced, as a throw
// would fail the test.
TEST(JsonWriter, SortsKeysAtEveryLevelAndNeverThrows) {
  Value value = {
      {"params", {{"page", "p1"}, {"book", "b"}}}, {"method", "books.getPage"}, {"id", 1}};
  EXPECT_EQ(write_compact(value),
            R"({"id":1,"method":"books.getPage","params":{"book":"b","page":"p1"}})");

  // The literal is split because b is a hex digit: written in one piece, `\xFFb` would be read as
  // a single escape.
  Value bad = std::string(
      "a\xFF"
      "b\n\x01");
  EXPECT_EQ(write_compact(bad),
            "\"a\xEF\xBF\xBD"
            "b\\n\\u0001\"");

  std::string out = "prefix:";
  // This overload appends to the string it is given, so what the caller has already written there
  // stays in front.
  write_compact(Value(nullptr), out);
  EXPECT_EQ(out, "prefix:null");
}

TEST(JsonWriter, WritesWhatTheLibraryWrites) {
  // The strings cover the short escapes, other control bytes, 0x7F, multi-byte characters and
  // sequences cut off in the middle. The string of one NUL needs its length spelled out, or it
  // would end before its first byte. JSON has no infinity, and the library writes null for it.
  const Value cases[] = {
      std::string("quote \" backslash \\ slash / \b\f\n\r\t \x01\x1F\x7F"),
      std::string("caf\xC3\xA9 \xF0\x9F\x98\x80 <&>"),
      std::string("cut \xE2\x82 then \xC3"),
      std::string("\0", 1),
      Value::parse(R"({"k\u00e9y":[1,-2,18446744073709551615,-9223372036854775808],"z":{}})"),
      Value::parse("[1.0, 0.1, 1e100, -0.0, 5e-324, [], {}, true, false, null]"),
      Value(std::numeric_limits<double>::infinity()),
  };
  for (const auto& value : cases) {
    // The arguments ask dump for no indentation, for non-ASCII characters left as they are, and
    // for invalid UTF-8 to be replaced. With the default handler the cut-off sequences would make
    // dump throw.
    EXPECT_EQ(write_compact(value), value.dump(-1, ' ', false, Value::error_handler_t::replace));
  }
}

}  // namespace
