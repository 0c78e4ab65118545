/*
 * Table-driven tests fix how a books search answer becomes page content: card fields, topic, book
 * and namespace filters, request parameters and the JSON text written for a script. The collecting
 * tests go through collect(), which turns a JSON value into a node and returns the filled view
 * together with the books and namespaces named in it. expect_card() then compares one card, and
 * items_of() turns the named values into filter items. The tables cover malformed input as well,
 * where a wrong shape falls back to a default instead of failing.
 */
#include "src/handlers/pages/search_results.hpp"

#include <gtest/gtest.h>

#include "tests/unit/books_answers.hpp"

namespace viewer {
namespace {

using nlohmann::json;

// Case is the only difference that matching forgives. "SECURITY" gives "danger" while "security "
// and " security" give "primary", so nothing is trimmed, and an unknown or empty category gets
// "primary" too.
TEST(PickCategoryColor, LowerCasesFullyAndMatchesExactly) {
  struct Case {
    std::string_view category;
    std::string_view color;
  };
  // A hex escape in a C++ string runs on for as long as hex digits follow. The escapes below are
  // followed by letters outside A to F, which ends them; a row with such a letter next would need
  // its literal split.
  const Case cases[] = {
      {"tech", "primary"},
      {"Technology", "primary"},
      {"NEWS", "info"},
      {"Philosophy", "info"},
      {"product", "success"},
      {"Science", "success"},
      {"history", "warning"},
      {"Business", "warning"},
      {"SECURITY", "danger"},
      {"general", "secondary"},
      {"Networking", "secondary"},
      {"security ", "primary"},
      {" security", "primary"},
      {"", "primary"},
      {"cooking", "primary"},
      {"sécurité", "primary"},
      {"techno", "primary"},
      // The Kelvin sign lower-cases to an ASCII k; a dotted capital I does not give i.
      {"NETWOR\xE2\x84\xAAING", "secondary"},
      {"H\xC4\xB0STORY", "primary"},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_category_color(c.category), c.color) << c.category;
}

// A text with n commas gives n + 1 pieces, so "," gives two empty ones. Pieces keep their spaces
// and empty pieces are not dropped.
TEST(SplitTopics, KeepsEveryPiece) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(split_topics("a,,b"), (Pieces{"a", "", "b"}));
  EXPECT_EQ(split_topics(","), (Pieces{"", ""}));
  EXPECT_EQ(split_topics(" a , b"), (Pieces{" a ", " b"}));
  EXPECT_EQ(split_topics("one"), (Pieces{"one"}));
}

// A filter is left out only when its whole text is empty. The topics text "," is not empty, so it
// is sent as two empty topics, and a query of one space goes out unchanged.
TEST(SearchParams, LeavesOutEmptyFilters) {
  struct Case {
    std::string_view q, ns, book, topics;
    const char* params;
  };
  const Case cases[] = {
      {"x", "", "", "", R"({"query": "x"})"},
      {" ", "docs", "b", "a,,b",
       R"({"query": " ", "namespace": "docs", "book": "b", "topics": ["a", "", "b"]})"},
      {"x", "", "", ",", R"({"query": "x", "topics": ["", ""]})"},
  };
  for (const auto& c : cases) {
    // Comparing parsed values rather than text makes the key order and spacing of the expected
    // literals irrelevant.
    EXPECT_EQ(search_params(c.q, c.ns, c.book, c.topics), json::parse(c.params)) << c.params;
  }
}

// The expected card keeps its numbers as numbers; expect_card() turns them into the text that the
// view holds.
struct CardValues {
  std::string topic, color, book, link, title;
  std::uint32_t relevance;
  std::string question, answer;
  std::uint64_t page_number;
  // Empty when the answer has no usable line number. That differs from 0, which is a real line:
  // the row with "lineNumber": 0 expects has_line to be true.
  std::optional<std::uint64_t> line_number;
};

void expect_card(const SearchResultView& view, const CardValues& want, const std::string& label) {
  EXPECT_EQ(view.topic, want.topic) << label;
  EXPECT_EQ(view.color, want.color) << label;
  EXPECT_EQ(view.book, want.book) << label;
  EXPECT_EQ(view.link, want.link) << label;
  EXPECT_EQ(view.title, want.title) << label;
  EXPECT_EQ(view.relevance, std::to_string(want.relevance)) << label;
  EXPECT_EQ(view.question, want.question) << label;
  EXPECT_EQ(view.answer, want.answer) << label;
  // The label is one above the received number, so page 0 reads "1". One row uses
  // 18446744073709551615, where adding one in uint64 arithmetic would wrap to 0, so the expected
  // text comes from the helper and not from to_string(n + 1).
  EXPECT_EQ(view.page_label, decimal_plus_one(want.page_number)) << label;
  EXPECT_EQ(view.has_line, want.line_number.has_value()) << label;
  EXPECT_EQ(view.line_number, std::to_string(want.line_number.value_or(0))) << label;
}

// The answers' part of a page from `result`, with the books and namespaces named.
struct Collected {
  AnswersView answers;
  NamedInAnswers named;
};
Collected collect(const json& result, std::string_view topics = "") {
  Collected out;
  // The view is filled through the reference argument while the books and namespaces come back as
  // the return value, so both halves are stored here.
  out.named = collect_search_results(test::node_of(result), topics, out.answers);
  return out;
}

// Filter items whose link is their value.
std::vector<FilterItem> items_of(const std::vector<std::string_view>& values,
                                 std::string_view selected) {
  // With an identity link, href holds the raw value and can be checked apart from the label, where
  // "my_book" reads "my book".
  return filter_items(values, selected, [](std::string_view value) { return std::string(value); });
}

// A missing topic, or one that is not a string, becomes "general", but an empty topic stays empty
// and gets "primary". The title falls back to the page name when it is missing or null, yet a
// present empty title is kept. The link needs both book and page, otherwise it is "#".
TEST(CollectSearchResults, BuildsEachCardWithItsDefaults) {
  struct Case {
    const char* element;
    CardValues card;
  };
  // Numbers must be integers to count: 2.5 and 1e2 give 0, and a line number of -3 or 2.5 counts
  // as absent. A relevance of 4294967297 keeps its low 32 bits, 4294967297 - 4294967296 = 1. Links
  // are percent-encoded, except that a slash within the page stays a separator.
  const Case cases[] = {
      {R"({"topic": "Science", "book": "my_book", "page": "intro", "relevance": 87, "pageNumber": 0})",
       {"Science", "success", "my_book", "/book/my_book/page/intro", "intro", 87, "", "", 0, {}}},
      {R"({"book": "b", "page": "p", "title": "", "question": "Q?", "answer": "A.",
           "pageNumber": 4, "lineNumber": 0})",
       {"general", "secondary", "b", "/book/b/page/p", "", 0, "Q?", "A.", 4, 0}},
      {"42", {"general", "secondary", "", "#", "", 0, "", "", 0, {}}},
      {R"({"topic": "", "book": "b"})", {"", "primary", "b", "#", "", 0, "", "", 0, {}}},
      {R"({"page": "only"})", {"general", "secondary", "", "#", "only", 0, "", "", 0, {}}},
      {R"({"lineNumber": -3, "relevance": 2.5, "pageNumber": 1e2})",
       {"general", "secondary", "", "#", "", 0, "", "", 0, {}}},
      {R"({"lineNumber": 2.5, "relevance": 4294967297, "pageNumber": 18446744073709551615})",
       {"general", "secondary", "", "#", "", 1, "", "", 18446744073709551615u, {}}},
      {R"({"topic": 7, "book": ["x"], "title": null, "page": "a b/c&d.md"})",
       {"general", "secondary", "", "#", "a b/c&d.md", 0, "", "", 0, {}}},
      {R"({"book": "a&b #1", "page": "dir/x y?.md", "title": "T"})",
       {"general",
        "secondary",
        "a&b #1",
        "/book/a%26b%20%231/page/dir/x%20y%3F.md",
        "T",
        0,
        "",
        "",
        0,
        {}}},
  };
  for (const auto& c : cases) {
    // The double braces build an object with one key, and json::array wraps the row so that even
    // the bare 42 arrives as an element of the list.
    auto found = collect(json{{"results", json::array({json::parse(c.element)})}}).answers;
    // This has to stop the test on a mismatch, because results[0] is read below.
    ASSERT_EQ(found.results.size(), 1u) << c.element;
    EXPECT_EQ(found.result_count, "1") << c.element;
    EXPECT_TRUE(found.has_results) << c.element;
    expect_card(found.results[0], c.card, c.element);
  }
}

// A missing, non-array or empty "results" all end in the same empty view, and the answer itself
// may be null, an array or a string. The warning is read independently of the results, but only a
// string counts: 5 gives no warning.
TEST(CollectSearchResults, ResultsOfAnotherShapeGiveNothingButTheWarning) {
  struct Case {
    const char* result;
    std::string warning;
  };
  const Case cases[] = {
      {"null", ""},
      {"[]", ""},
      {R"("results")", ""},
      {"{}", ""},
      {R"({"warning": "Index is rebuilding"})", "Index is rebuilding"},
      {R"({"warning": "w", "results": {"book": "b"}})", "w"},
      {R"({"warning": 5, "results": "none"})", ""},
      {R"({"warning": "w", "results": []})", "w"},
  };
  for (const auto& c : cases) {
    auto [found, named] = collect(json::parse(c.result));
    EXPECT_TRUE(found.results.empty()) << c.result;
    EXPECT_FALSE(found.has_results) << c.result;
    EXPECT_EQ(found.result_count, "0") << c.result;
    EXPECT_EQ(found.warning, c.warning) << c.result;
    EXPECT_EQ(found.has_warning, !c.warning.empty()) << c.result;
    EXPECT_TRUE(found.topic_filters.empty()) << c.result;
    EXPECT_TRUE(named.books.empty()) << c.result;
    EXPECT_TRUE(named.namespaces.empty()) << c.result;
  }
}

// Values are compared exactly, so "Tech" and "tech" are two filters. The element without a topic
// adds "general", and the bare 5 meets it again. The empty topic gets a card but no filter, and
// empty or non-string books and namespaces are skipped too, leaving three topics, three books and
// two namespaces.
TEST(CollectSearchResults, ListsFiltersInOrderOfFirstAppearance) {
  auto result = json::parse(R"({"results": [
      {"topic": "Tech", "book": "my_book", "namespace": "docs"},
      {"topic": "tech", "book": "other", "namespace": "coding"},
      {"topic": "Tech", "book": "my_book", "namespace": 3},
      {"book": "", "namespace": ""},
      {"topic": "", "book": "third"},
      5
  ]})");
  // Only "Tech" matches a listed topic. The empty piece and "x" activate nothing and do not become
  // filters themselves.
  auto [found, named] = collect(result, "Tech,,x");
  ASSERT_EQ(found.results.size(), 6u);
  // collect() takes only the selected topics; the selected book and namespace come in here, when
  // the named values are turned into filter items.
  auto book_filters = items_of(named.books, "other");
  auto namespace_filters = items_of(named.namespaces, "docs");

  ASSERT_EQ(found.topic_filters.size(), 3u);
  EXPECT_EQ(found.topic_filters[0].name, "Tech");
  EXPECT_TRUE(found.topic_filters[0].active);
  EXPECT_EQ(found.topic_filters[0].color, "primary");
  EXPECT_EQ(found.topic_filters[1].name, "tech");
  EXPECT_FALSE(found.topic_filters[1].active);  // exact comparison, case included
  EXPECT_EQ(found.topic_filters[2].name, "general");
  EXPECT_EQ(found.topic_filters[2].color, "secondary");
  EXPECT_FALSE(found.topic_filters[2].active);

  ASSERT_EQ(book_filters.size(), 3u);
  EXPECT_EQ(book_filters[0].href, "my_book");
  EXPECT_EQ(book_filters[0].label, "my book");
  EXPECT_FALSE(book_filters[0].active);
  EXPECT_EQ(book_filters[1].href, "other");
  EXPECT_TRUE(book_filters[1].active);
  EXPECT_EQ(book_filters[2].href, "third");

  ASSERT_EQ(namespace_filters.size(), 2u);
  EXPECT_EQ(namespace_filters[0].href, "docs");
  EXPECT_TRUE(namespace_filters[0].active);
  EXPECT_EQ(namespace_filters[1].href, "coding");
  EXPECT_FALSE(namespace_filters[1].active);
}

// Tens of thousands of distinct values, each met again later in reverse order, and
// a topic filter of thousands of pieces: a build that scans its lists for every
// answer takes seconds here, a linear one a few milliseconds.
TEST(CollectSearchResults, ListsManyDistinctValuesOnceEachInOrderOfFirstAppearance) {
  constexpr std::size_t distinct = 20000;
  auto element = [](std::size_t i) {
    auto id = std::to_string(i);
    return json{{"topic", "t" + id}, {"book", "b_" + id}, {"namespace", "n_" + id}};
  };
  auto results = json::array();
  for (std::size_t i = 0; i < distinct; ++i) results.push_back(element(i));
  // The test compares before it decrements, so the body sees 19999 down to 0 and the unsigned
  // counter does not wrap inside the loop.
  for (std::size_t i = distinct; i-- > 0;) results.push_back(element(i));
  // The leading "x" matches no topic and lets each later piece bring its own comma. The step of
  // two then selects the even ids, 10000 of them.
  std::string topics = "x";
  for (std::size_t i = 0; i < distinct; i += 2) topics += ",t" + std::to_string(i);

  auto [found, named] = collect(json{{"results", results}}, topics);
  auto book_filters = items_of(named.books, "b_777");
  auto namespace_filters = items_of(named.namespaces, "n_123");
  // Repeats are merged in the filters but not in the cards: 20000 ids met twice give 40000
  // results.
  ASSERT_EQ(found.results.size(), 2 * distinct);
  ASSERT_EQ(found.topic_filters.size(), distinct);
  ASSERT_EQ(book_filters.size(), distinct);
  ASSERT_EQ(namespace_filters.size(), distinct);
  for (std::size_t i = 0; i < distinct; ++i) {
    auto id = std::to_string(i);
    const auto& topic = found.topic_filters[i];
    ASSERT_EQ(topic.name, "t" + id);
    ASSERT_EQ(topic.active, i % 2 == 0) << topic.name;
    const auto& book = book_filters[i];
    ASSERT_EQ(book.href, "b_" + id);
    ASSERT_EQ(book.label, "b " + id);
    ASSERT_EQ(book.active, i == 777) << book.href;
    const auto& ns = namespace_filters[i];
    ASSERT_EQ(ns.href, "n_" + id);
    ASSERT_EQ(ns.active, i == 123) << ns.href;
  }
}

TEST(ResultsJson, WritesTheArrayCompactAndSafeForAScript) {
  struct Case {
    const char* result;
    std::string_view json_text;
  };
  const Case cases[] = {
      {"null", "[]"},
      {R"({"results": {"a": 1}})", "[]"},
      {R"({"results": []})", "[]"},
      {R"({"results": [{"z": 1, "a": "x"}, 2, null]})", R"([{"a":"x","z":1},2,null])"},
      {R"({"results": [{"answer": "</script><!-- a&b >"}]})",
       R"([{"answer":"\u003c/script\u003e\u003c!-- a\u0026b \u003e"}])"},
      {R"({"results": ["é \"q\" \\ \n"]})", R"(["é \"q\" \\ \n"])"},
  };
  for (const auto& c : cases) {
    auto text = results_json(test::node_of(json::parse(c.result)));
    EXPECT_EQ(text, c.json_text) << c.result;
    // Reads back to what was received.
    auto back = json::parse(text);
    auto received = json::parse(c.result);
    // Rows whose results are missing or not an array are written as "[]" and have no received
    // array to compare with.
    if (received.is_object() && received.contains("results") && received["results"].is_array()) {
      EXPECT_EQ(back, received["results"]) << c.result;
    }
  }
}

}  // namespace
}  // namespace viewer
