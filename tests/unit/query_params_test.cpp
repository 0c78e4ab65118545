/*
 * Covers both directions of the page parameters: reading a query string into named fields and
 * adding a value to a link. Pairs are split first and decoded afterwards, so an encoded "&" stays
 * inside its value. Keys a page does not know are ignored, but repeating one it does know fails
 * the whole query.
 */
#include "src/handlers/pages/query_params.hpp"

#include <gtest/gtest.h>

#include <array>

#include "src/handlers/pages/library_page.hpp"
#include "src/handlers/pages/search_page.hpp"

namespace viewer {
namespace {

struct QueryCase {
  // Empty optional means the URL had no query at all; it reads the same as an empty query.
  std::optional<std::string_view> query;
  std::array<std::string, 4> values;  // q, ns, book, topics
};

// "+" is a space and "%2B" a plus. Malformed escapes such as "%zz" stay as written. Bytes that are
// not valid UTF-8 each become U+FFFD here, so "%FF%C3" gives two replacement characters.
TEST(ExtractSearchQuery, DecodesFormPairs) {
  const QueryCase cases[] = {
      {std::nullopt, {"", "", "", ""}},
      {"", {"", "", "", ""}},
      {"q=+", {" ", "", "", ""}},
      {"q=a+b%2Bc", {"a b+c", "", "", ""}},
      {"q=%26%23%25%22%3C", {"&#%\"<", "", "", ""}},
      {"q=%zz%4", {"%zz%4", "", "", ""}},
      {"q=%FF%C3", {"\xEF\xBF\xBD\xEF\xBF\xBD", "", "", ""}},
      {"q=%C3%A9%F0%9F%93%9A", {"é📚", "", "", ""}},
      {"q=x&topics=a,,b", {"x", "", "", "a,,b"}},
      {"ns=docs&book=my_book&q=x", {"x", "docs", "my_book", ""}},
      {"q", {"", "", "", ""}},
      {"q&ns=", {"", "", "", ""}},
      {"q=a=b", {"a=b", "", "", ""}},
      {"other=1&other=2&tag=t&q=x", {"x", "", "", ""}},
      {"&&q=x&", {"x", "", "", ""}},
      {"%71=encoded+key", {"encoded key", "", "", ""}},
  };
  for (const auto& c : cases) {
    auto query = extract_search_query(c.query);
    std::string label(c.query.value_or("(absent)"));
    ASSERT_TRUE(query) << label << ": " << query.error();
    EXPECT_EQ(query->q, c.values[0]) << label;
    EXPECT_EQ(query->ns, c.values[1]) << label;
    EXPECT_EQ(query->book, c.values[2]) << label;
    EXPECT_EQ(query->topics, c.values[3]) << label;
  }
}

// Keys are compared after decoding, so "%71" repeats "q". Equal or empty values count too. With
// several repeats the first one met is named: in "book=a&ns=x&ns=y&book=b" that is "ns".
TEST(ExtractQuery, RefusesARepeatedKeyOfThePage) {
  struct Case {
    std::string_view query;
    std::string_view field;
  };
  const Case search_cases[] = {
      {"q=a&q=b", "q"},
      {"q=a&q=a", "q"},
      {"q&q", "q"},
      {"q=a&%71=b", "q"},
      {"book=a&ns=x&ns=y&book=b", "ns"},
      {"topics=&topics=", "topics"},
  };
  for (const auto& c : search_cases) {
    auto query = extract_search_query(c.query);
    ASSERT_FALSE(query) << c.query;
    EXPECT_EQ(query.error(),
              "Failed to deserialize query string: duplicate field `" + std::string(c.field) + "`");
  }
  const Case library_cases[] = {{"tag=a&tag=b", "tag"}, {"q=x&book=a&book=b", "book"}};
  for (const auto& c : library_cases) {
    auto query = extract_library_query(c.query);
    ASSERT_FALSE(query) << c.query;
    EXPECT_EQ(query.error(),
              "Failed to deserialize query string: duplicate field `" + std::string(c.field) + "`");
  }
  // The library page has no "ns" parameter, so it may repeat there.
  auto library = extract_library_query("ns=a&ns=b&tag=t&q=x");
  ASSERT_TRUE(library) << library.error();
  EXPECT_EQ(library->tag, "t");
  EXPECT_EQ(library->q, "x");
}

// The separator is "&", so the link must already contain its "?". An empty value adds nothing, and
// a space is written as "%20", not as "+".
TEST(AppendParamIfSet, EncodesTheValueAndSkipsAnEmptyOne) {
  std::string link = "/search?q=";
  append_param_if_set(link, "book", "");
  append_param_if_set(link, "book", "a&b c/d");
  append_param_if_set(link, "topics", "x,y");
  EXPECT_EQ(link, "/search?q=&book=a%26b%20c%2Fd&topics=x%2Cy");
}

}  // namespace
}  // namespace viewer
