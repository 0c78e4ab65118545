// A JSON text read once: what it takes, its error texts with their places, and the
// nodes read from it.

#include <gtest/gtest.h>

#include <vector>

#include "core/json/document.hpp"
#include "core/json/json_writer.hpp"

namespace {

using arko::json::Document;
using arko::json::Node;
using arko::json::write_compact;

// Drives Document::read with tables of texts: those in the first table must fail with an exact
// message, and those in the next two must succeed and come back from write_compact in the expected
// compact form. The helper nested builds texts of a chosen depth, which puts cases on both sides
// of the nesting limit, 127 levels taken and 128 refused. The last two tests turn to lifetime and
// access. Documents must keep their values through later reads, the release of the thread's parser
// and a move, and node accessors must answer a missing member or another kind with an empty or
// false result.
std::string nested(std::size_t levels, std::string_view inner = "") {
  return std::string(levels, '[') + std::string(inner) + std::string(levels, ']');
}

TEST(JsonDocument, DescribesEachFaultWithItsPlace) {
  // The limit counts open lists and objects together: `{"a":` takes 5 bytes and one level, so the
  // 127th bracket after it is level 128 at column 132. Brackets inside a string open no level:
  // `["[[[",` is 7 bytes but one level, which gives column 134.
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
      {"[1] x", "trailing characters at line 1 column 5"},
      {"[-123456789012345678901234567890, 1e400]", "number out of range at line 1 column 39"},
      {nested(128), "recursion limit exceeded at line 1 column 128"},
      {"{\"a\":" + nested(127), "recursion limit exceeded at line 1 column 132"},
      {"[\"[[[\"," + nested(127), "recursion limit exceeded at line 1 column 134"},
  };
  for (const auto& c : cases) {
    auto result = Document::read(c.text);
    // The assertion ends the test at the first text that is wrongly taken, because error() has a
    // description to compare just when the read failed.
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error(), c.description) << c.text;
  }
}

TEST(JsonDocument, ReadsOneValueWithWhitespaceAround) {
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
    auto result = Document::read(c.text);
    ASSERT_TRUE(result) << c.text << ": " << result.error();
    EXPECT_EQ(write_compact(result->root()), c.compact) << c.text;
  }
}

// Numbers at the edges of their types, strings with escapes, nesting at the limit:
// each read as the value it is and written as the writer writes that value.
TEST(JsonDocument, ReadsEachValueAsItIsWritten) {
  // An integer has no negative zero, so -0 is written as 0, while -0.0 keeps its sign.
  // 9223372036854775808 still fits an unsigned 64-bit integer, but 18446744073709551616 is one
  // past the largest and turns floating-point. A number too small for a double becomes 0.0 and is
  // no error, unlike 1e400. Keys sort by their bytes: NUL, then E (0x45), e (0x65) and the 0xC3 of
  // the accented letter.
  struct Case {
    std::string text;
    std::string compact;
  } cases[] = {
      {"0", "0"},
      {"-0", "0"},
      {"-0.0", "-0.0"},
      {"1E+2", "100.0"},
      {"5e-324", "5e-324"},
      {"1e-400", "0.0"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "9223372036854775808"},
      // Integers beyond 64 bits are floating-point values.
      {"18446744073709551616", "1.8446744073709552e+19"},
      {"-9223372036854775809", "-9.223372036854776e+18"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"[-123456789012345678901234567890, 7]", "[-1.2345678901234568e+29,7]"},
      {"[0,-0,-0.0,1E+2,5e-324,18446744073709551615,-9223372036854775808,1.5]",
       "[0,0,-0.0,100.0,5e-324,18446744073709551615,-9223372036854775808,1.5]"},
      {R"("\ud83d\ude00 \u0000 \t")", "\"\xF0\x9F\x98\x80 \\u0000 \\t\""},
      {"\"\xF0\x9F\x98\x80\"", "\"\xF0\x9F\x98\x80\""},
      {R"({"b":{},"a":[],"c":[null,true,false,"x",1.5]})",
       R"({"a":[],"b":{},"c":[null,true,false,"x",1.5]})"},
      {R"({"b":1,"a":2,"b":{"z":[3,"x"],"y":null}})", R"({"a":2,"b":{"y":null,"z":[3,"x"]}})"},
      {R"({"\u00e9":1,"e":2,"\u0000":3,"E":4})", "{\"\\u0000\":3,\"E\":4,\"e\":2,\"\xC3\xA9\":1}"},
      {nested(124, R"({"a":[{}]})"), nested(124, R"({"a":[{}]})")},  // 127 levels
  };
  for (const auto& c : cases) {
    auto document = Document::read(c.text);
    ASSERT_TRUE(document) << c.text << ": " << document.error();
    EXPECT_EQ(write_compact(document->root()), c.compact) << c.text;
  }
  // The document is a temporary that lives to the end of this statement, so the node taken from it
  // can still be read here.
  EXPECT_EQ(Document::read("7")->root().natural(), 7u);
  EXPECT_FALSE(Document::read("-7")->root().natural());

  std::string for_script;
  arko::json::write_compact_for_script(Document::read(R"({"s":"<&> \"x"})")->root(), for_script);
  EXPECT_EQ(for_script, R"({"s":"\u003c\u0026\u003e \"x"})");

  // An integer wider than 64 bits is read as a double, but 400 nines are far beyond the largest
  // double, about 1.8e308. The read therefore fails, at the last digit.
  auto too_wide = Document::read(std::string(400, '9'));
  ASSERT_FALSE(too_wide);
  EXPECT_EQ(too_wide.error(), "number out of range at line 1 column 400");
}

// Each thread reads with one parser: documents read one after another stay whole,
// a text read in place reads as its copy does, and neither a text larger than the
// parser keeps nor the parser given back harms the documents or the next read.
TEST(JsonDocument, DocumentsOfOneThreadStayWhole) {
  std::vector<Document> documents;
  for (int i = 0; i < 50; ++i) {
    std::string text = R"({"n":)" + std::to_string(i) + R"(,"s":")" + std::string(i, 'x') + "\"}";
    // The reserve must come before capacity() is passed on: it provides the read_padding bytes
    // behind the text that reading in place needs.
    text.reserve(text.size() + arko::json::read_padding);
    auto document = Document::read(text, text.capacity());
    ASSERT_TRUE(document) << document.error();
    // The text dies at the end of each turn, and the vector relocates its documents as it grows.
    // The checks further down therefore pass only if a document depends neither on its source text
    // nor on its own address.
    documents.push_back(std::move(*document));
  }
  std::string large = "[\"" + std::string(300000, 'y') + "\"]";
  auto big = Document::read(large);
  ASSERT_TRUE(big);
  // Released while all the earlier documents are alive, and before another read: the documents
  // must not lean on the parser's memory, and the next read must manage without the parser given
  // back.
  arko::json::release_thread_parser();
  auto after = Document::read(R"(["after"])");
  ASSERT_TRUE(after);
  // Checked only after the large read, the release and the read that follows it, so that damage
  // done by any of them would show here.
  for (int i = 0; i < 50; ++i) {
    Node root = documents[i].root();
    EXPECT_EQ(root.member("n")->natural(), static_cast<std::uint64_t>(i));
    EXPECT_EQ(root.member("s")->string(), std::string(i, 'x'));
  }
  EXPECT_EQ(big->root().items().begin().operator*().string().size(), 300000u);
  EXPECT_EQ(write_compact(after->root()), R"(["after"])");
}

// One object holds a member for each accessor to accept or refuse. natural() takes 7 and the
// largest unsigned 64-bit integer, but gives nothing for -7, for 7.0, which is floating-point
// though whole, or for a string.
TEST(JsonDocument, NodesReadAsTheValueReads) {
  auto document =
      Document::read(R"({"s":"first","s":"last","n":7,"neg":-7,"big":18446744073709551615,"f":7.0,)"
                     R"("t":true,"list":[1,"two",null],"o":{}})");
  ASSERT_TRUE(document);
  Node root = document->root();
  EXPECT_EQ(root.member("s")->string(), "last");
  EXPECT_EQ(root.member("n")->natural(), 7u);
  EXPECT_EQ(root.member("big")->natural(), 18446744073709551615u);
  EXPECT_FALSE(root.member("neg")->natural());
  EXPECT_FALSE(root.member("f")->natural());
  EXPECT_FALSE(root.member("s")->natural());
  EXPECT_TRUE(root.member("t")->boolean());
  EXPECT_FALSE(root.member("n")->boolean());
  // Asking for another kind is no error: a number read as a string gives an empty one, just as
  // member() on a list finds nothing and items() on an object is empty.
  EXPECT_EQ(root.member("n")->string(), "");
  EXPECT_FALSE(root.member("missing"));
  EXPECT_FALSE(root.member("list")->member("s"));
  EXPECT_TRUE(root.member("o")->is_object());

  auto items = root.member("list")->items();
  ASSERT_EQ(items.size(), 3u);
  std::vector<std::string> written;
  for (Node item : items) written.push_back(write_compact(item));
  EXPECT_EQ(written, (std::vector<std::string>{"1", "\"two\"", "null"}));
  EXPECT_TRUE(root.items().empty());

  // The default node is null, and survives every read.
  Node none;
  EXPECT_EQ(none.kind(), Node::Kind::null);
  EXPECT_FALSE(none.member("s"));
  EXPECT_TRUE(none.items().empty());
  EXPECT_EQ(write_compact(none), "null");

  // Nodes point into the document, which may move.
  Document moved = std::move(*document);
  // root was taken before the move and is used after it, so a node must refer to storage that
  // moves along with the document and not to the Document object itself.
  EXPECT_EQ(root.member("s")->string(), "last");
  EXPECT_EQ(write_compact(moved.root()), write_compact(root));
}

}  // namespace
