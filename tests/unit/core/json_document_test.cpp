// A document read once: the same acceptance, errors, reads and writing as the value
// read from the same text.

#include <gtest/gtest.h>

#include "core/json/document.hpp"
#include "core/json/json_reader.hpp"

namespace {

using arko::json::Document;
using arko::json::Node;
using arko::json::parse;
using arko::json::write_compact;

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST(JsonDocument, ReadsAndRefusesWhatTheValueReaderDoes) {
  const std::string cases[] = {
      R"({"b":1,"a":2,"b":{"z":[3,"x"],"y":null}})",  // repeated key, unsorted keys
      R"({"é":1,"e":2,"\u0000":3,"E":4})",
      "[0,-0,-0.0,1E+2,5e-324,18446744073709551615,-9223372036854775808,1.5]",
      "18446744073709551616",  // beyond simdjson's integers: read again from its writing
      "[-123456789012345678901234567890, 1e400]",
      R"("\ud83d\ude00 <&> \"")",
      nested(127),
      nested(128),
      "\xEF\xBB\xBF{}",
      R"({"a":1,})",
      "[1] x",
      "",
      "\"\xFF\"",
  };
  for (const auto& text : cases) {
    auto value = parse(text);
    auto document = Document::read(text);
    ASSERT_EQ(document.has_value(), value.has_value()) << text;
    if (!value) {
      EXPECT_EQ(document.error(), value.error()) << text;
      continue;
    }
    EXPECT_EQ(write_compact(document->root()), write_compact(*value)) << text;
    std::string for_script, expected;
    arko::json::write_compact_for_script(document->root(), for_script);
    arko::json::write_compact_for_script(*value, expected);
    EXPECT_EQ(for_script, expected) << text;
  }
}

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
  EXPECT_EQ(root.member("s")->string(), "last");
  EXPECT_EQ(write_compact(moved.root()), write_compact(root));
}

}  // namespace
