/*
 * Builds the search page from a SearchQuery and an optional answer of the books server, then looks
 * for exact fragments in the resulting HTML. Each rendered page goes from build_search_page_view
 * through render_search_page to the template oracle, and the fixture's render helpers return the
 * text. The tests range from no question and a failed call to result cards and filter links.
 * Escaping gets the closest look, because the same values end up in URLs, HTML attributes and
 * script strings, each with rules of its own.
 */
#include "src/handlers/pages/search_page.hpp"

#include <gtest/gtest.h>

#include "tests/unit/books_answers.hpp"
#include "tests/unit/template_oracle.hpp"

namespace viewer {
namespace {

using nlohmann::json;

bool has(const std::string& page, std::string_view text) {
  return page.find(text) != std::string::npos;
}

class SearchPage : public ::testing::Test {
 protected:
  // A null result means that no call was made, which is different from a pointer to a failed one.
  // Calls choose between the overloads by pointer type, so a bare nullptr as second argument would
  // be ambiguous.
  static std::string render(const SearchQuery& query, const BooksRpcResult* result = nullptr) {
    auto view = build_search_page_view(query, result);
    auto page = oracle::same_as_library("search", view, render_search_page(view));
    // page.error() is evaluated only when the check fails, which matters because reading the error
    // of an expected that holds a value is undefined. The empty string returned below then makes
    // the caller's positive checks fail without a crash.
    EXPECT_TRUE(page) << page.error();
    return page.value_or("");
  }
  static std::string render(const SearchQuery& query, const char* result) {
    BooksRpcResult answer = test::answer_with(json::parse(result));
    // The pointer to the local answer is used only during this call, and the page comes back as a
    // string of its own.
    return render(query, &answer);
  }
};

TEST_F(SearchPage, WithoutAQuestionAsksForOne) {
  auto page = render({});
  // The two spaces surround the empty question, so the title keeps its fixed parts.
  EXPECT_TRUE(has(page, "<title>Search:  - Arko Books</title>"));
  EXPECT_TRUE(has(
      page, "Ask the Librarian a question to find\n            information across your books."));
  EXPECT_FALSE(has(page, "id=\"ai-summary-panel\""));
  EXPECT_FALSE(has(page, "card-header\"><i class=\"bi bi-building\"></i> Library"));
  EXPECT_TRUE(has(page,
                  "<a href=\"/search?q=\" class=\"list-group-item list-group-item-action py-1 "
                  "active\">All Books</a>"));
  EXPECT_FALSE(has(page, "topic-filter-btn"));
  // The script constant has to be a valid empty array even when no search was made.
  EXPECT_TRUE(has(page, "const searchResults = [];"));
  EXPECT_TRUE(has(page, "<input type=\"hidden\" name=\"topics\" id=\"topics-input\" value=\"\">"));
  EXPECT_FALSE(has(page, "name=\"ns\""));
}

TEST_F(SearchPage, FailedCallShowsTheUnavailableWarningAndKeepsTheAIPanel) {
  BooksRpcResult failed = std::unexpected(std::string("Connection failed: gone"));
  auto view = build_search_page_view({"q", "", "", ""}, &failed);
  // The user sees a fixed sentence in place of the call's own error text; the check on "Connection
  // failed" below makes sure that nothing of it leaks into the page.
  EXPECT_EQ(view.warning, "Search service is currently unavailable. Please try again later.");
  EXPECT_EQ(view.results_json, "[]");
  auto page = render({"q", "", "", ""}, &failed);
  EXPECT_TRUE(has(page, "Search service is currently unavailable. Please try again later."));
  EXPECT_FALSE(has(page, "Connection failed"));
  EXPECT_TRUE(has(page, "id=\"ai-summary-panel\""));
  EXPECT_TRUE(has(page, "const searchResults = [];"));
}

// An answer without results shows the question back with its quotes escaped for HTML. If the
// answer brings its own warning, that text appears in the alert box, even though the call
// succeeded.
TEST_F(SearchPage, NoAnswersWithoutWarningSaysSo) {
  auto page = render({"why", "", "", ""}, R"({"results": []})");
  EXPECT_TRUE(has(page, "The Librarian couldn't find results for &quot;why&quot;. Try rephrasing"));
  auto warned = render({"why", "", "", ""}, R"({"warning": "Index is empty", "results": []})");
  EXPECT_TRUE(has(warned,
                  "<div class=\"alert alert-warning\"><i class=\"bi bi-exclamation-triangle\"></i> "
                  "Index is empty</div>"));
}

TEST_F(SearchPage, ResultCardShowsItsValues) {
  auto page = render({"x", "", "", ""},
                     R"({"results": [{"topic": "Science", "book": "my_book", "page": "intro",
                                      "relevance": 87, "pageNumber": 0},
                                     {"book": "b", "page": "p", "lineNumber": 0}]})");
  EXPECT_TRUE(has(page, "Found 2 results"));
  EXPECT_TRUE(has(page, "<span class=\"badge topic-badge bg-success\">Science</span>"));
  EXPECT_TRUE(has(page,
                  "<a href=\"/book/my_book\" class=\"text-decoration-none ms-1\"><i class=\"bi "
                  "bi-journal\"></i> my_book</a>"));
  EXPECT_TRUE(
      has(page, "<a href=\"/book/my_book/page/intro\" class=\"text-decoration-none\">intro</a>"));
  EXPECT_TRUE(has(page, "<small class=\"text-muted\">87%</small>"));
  EXPECT_TRUE(has(page, "<div class=\"distance-fill\" style=\"width: 87%\"></div>"));
  // The newline closes the number, so "Page 10" would not pass.
  EXPECT_TRUE(has(page, "Page 1\n"));
  EXPECT_TRUE(has(page, "Line 0</span>"));
  // The first and last occurrence coincide only if there is a single one; the check above has
  // already made sure that there is at least one.
  EXPECT_EQ(page.find("Line "), page.rfind("Line "));  // only the second card has a line
  // The link text here shows the underscore as a space, while the card and the URLs keep the real
  // name.
  EXPECT_TRUE(has(page, ">my book</a>"));
  EXPECT_TRUE(has(page,
                  "<a href=\"/book/my_book/page/intro\" class=\"btn btn-sm "
                  "btn-outline-primary\">View in context"));
}

// Each link replaces or drops one filter and carries others along. All Books omits the book but
// keeps namespace and topics, another book swaps the book, and a library link moves the namespace
// into the path and leaves the book out. Values are percent-encoded first, and the ampersands that
// join the parameters are then escaped for HTML.
TEST_F(SearchPage, FilterLinksCarryTheirPartsEncoded) {
  // The fields are, in order, the question, the namespace, the book and the comma-separated
  // topics.
  SearchQuery query{"a&b #1", "docs", "my book", "Tech,x y"};
  auto page = render(query, R"({"results": [
      {"topic": "Tech", "book": "my book", "namespace": "docs"},
      {"topic": "tech", "book": "o&o", "namespace": "n/s"}]})");
  // The ampersand and the hash sign inside the question must be encoded, or they would start a new
  // parameter and a fragment.
  const std::string q = "a%26b%20%231";
  EXPECT_TRUE(has(page, "<a href=\"/library/docs?q=" + q +
                            "&amp;topics=Tech%2Cx%20y\" class=\"list-group-item "
                            "list-group-item-action py-1 active\">docs</a>"));
  EXPECT_TRUE(has(page, "<a href=\"/library/n%2Fs?q=" + q +
                            "&amp;topics=Tech%2Cx%20y\" class=\"list-group-item "
                            "list-group-item-action py-1\">n/s</a>"));
  EXPECT_TRUE(has(
      page, "<a href=\"/search?q=" + q +
                "&amp;book=my%20book\" class=\"btn btn-sm btn-outline-secondary w-100 mt-2\">"));
  EXPECT_TRUE(has(page, "<a href=\"/search?q=" + q +
                            "&amp;ns=docs&amp;topics=Tech%2Cx%20y\" class=\"list-group-item "
                            "list-group-item-action py-1\">All Books</a>"));
  EXPECT_TRUE(has(page, "<a href=\"/search?q=" + q +
                            "&amp;book=o%26o&amp;ns=docs&amp;topics=Tech%2Cx%20y\" "
                            "class=\"list-group-item list-group-item-action py-1\">o&amp;o</a>"));
  // Form fields carry the value escaped for HTML but not percent-encoded, because the browser
  // encodes it on submit; encoding here would do it twice.
  EXPECT_TRUE(has(page, "<input type=\"hidden\" name=\"ns\" value=\"docs\">"));
  EXPECT_TRUE(has(page, "<input type=\"hidden\" name=\"book\" value=\"my book\">"));
  EXPECT_TRUE(has(page, "value=\"a&amp;b #1\" placeholder=\"Ask the Librarian...\""));
  EXPECT_TRUE(has(page,
                  "<h2 class=\"mb-3\"><i class=\"bi bi-book\"></i> AI Librarian <small "
                  "class=\"text-muted\">&mdash; &quot;a&amp;b #1&quot;</small></h2>"));
  // The server compares topics exactly: Tech is active, tech is not.
  EXPECT_TRUE(has(page,
                  "class=\"btn btn-sm topic-filter-btn btn-primary\" data-topic=\"Tech\" "
                  "onclick=\"toggleTopic('Tech')\"><i class=\"bi bi-check\"></i> Tech</button>"));
  EXPECT_TRUE(has(page,
                  "class=\"btn btn-sm topic-filter-btn btn-outline-primary\" data-topic=\"tech\" "
                  "onclick=\"toggleTopic('tech')\">tech</button>"));
}

TEST_F(SearchPage, ScriptValuesCannotEndTheirStringOrTheScript) {
  SearchQuery query{"it's \"x\" \\ </script><b>\n&amp;", "n\u2028s", "b'k", ""};
  auto page =
      render(query, R"({"results": [{"topic": "a'b\"</script>", "answer": "</script>&"}]})");
  EXPECT_TRUE(
      has(page, "const searchQuery = \"it\\'s \\\"x\\\" \\\\ \\u003c/script>\\u003cb>\\n&amp;\";"));
  // U+2028 is a line separator, which older JavaScript engines do not allow inside a string
  // literal, hence the escape.
  EXPECT_TRUE(has(page, "const nsFilter = \"n\\u2028s\";"));
  EXPECT_TRUE(has(page, "const bookFilter = \"b\\'k\";"));
  // The results are embedded as JSON, where the greater-than sign and the ampersand are escaped as
  // well, unlike in the constants above.
  EXPECT_TRUE(has(page, R"("answer":"\u003c/script\u003e\u0026")"));
  // Two layers in a fixed order: the topic is first escaped as a JavaScript string and the outcome
  // then for the HTML attribute. The browser undoes the HTML layer first, so the script still sees
  // a backslash before each quote.
  EXPECT_TRUE(has(page, "onclick=\"toggleTopic('a\\&#x27;b\\&quot;&lt;/script&gt;')\""));
  // The script element goes on past all four constants.
  auto script = page.find("const searchQuery");
  // Both searches start at the first constant, so the next closing tag must lie beyond the last
  // one.
  EXPECT_GT(page.find("</script>", script), page.find("const searchResults", script));
}

}  // namespace
}  // namespace viewer
