/*
 * Tests the book page in two stages: build_book_page_view turns a books-server result into a view,
 * and render_book_page turns that view into HTML. The first test feeds a table of JSON results,
 * many of them malformed, and compares the view's fields. The BookPageRender tests go through both
 * stages by way of its render helper, which also compares the HTML with the oracle's rendering,
 * and then look for pieces of text in the page.
 */
#include "src/handlers/pages/book_page.hpp"

#include <gtest/gtest.h>

#include "tests/unit/books_answers.hpp"
#include "tests/unit/template_oracle.hpp"

namespace viewer {
namespace {

using nlohmann::json;

// An expected row in plain form, compared with the view's row by the operator below.
struct RowValues {
  std::string path;
  std::string display_title;
  // Counted from zero as in the server's result, while the view holds the number shown to readers
  // as text.
  std::uint64_t page_number;
  // The cases' paths need no encoding.
  bool operator==(const BookPageRow& row) const {
    // The view carries the path twice, once for links and once for script strings, and both must
    // match. The number is compared one higher: 0 here stands for a shown "1".
    return path == row.path_url && path == row.path_js && display_title == row.display_title &&
           decimal_plus_one(page_number) == row.number;
  }
};

struct BookCase {
  const char* name;
  // JSON text, parsed in the loop, so that a case can be any kind of value and not just an object.
  const char* result;
  std::string title;
  std::string namespace_;
  std::string library_name;
  std::vector<RowValues> pages;
};

TEST(BuildBookPageView, ReadsTheResultWithDefaults) {
  // A string title wins even when empty, then a string name, then the name passed in. Values of
  // the wrong type count as absent. The library name falls back to the namespace, and a bare array
  // is read as the list of pages. In "element defaults", a pageNumber that is missing, negative or
  // fractional gives way to the element's index: -1 at index 3 becomes 3, while 7 at index 2 stays
  // 7. displayTitle goes before title, even when empty, and "Untitled" comes last.
  const BookCase cases[] = {
      {"full",
       R"({"title": "Rust", "name": "n", "namespace": "coding", "libraryName": "Coding",
          "pages": [{"pageNumber": 0, "path": "intro", "displayTitle": "Intro"}]})",
       "Rust",
       "coding",
       "Coding",
       {{"intro", "Intro", 0}}},
      {"name when no title", R"({"name": "From name"})", "From name", "", "", {}},
      {"parameter when neither", R"({"title": 3, "name": false})", "book", "", "", {}},
      {"empty title kept", R"({"title": "", "name": "x"})", "", "", "", {}},
      {"library name from namespace",
       R"({"namespace": "pelmora"})",
       "book",
       "pelmora",
       "pelmora",
       {}},
      {"namespace not a string", R"({"namespace": 5, "libraryName": "L"})", "book", "", "L", {}},
      {"pages not an array", R"({"pages": {"a": 1}})", "book", "", "", {}},
      {"result is an array",
       R"([{"path": "a", "title": "A"}, {"path": "b", "displayTitle": "B", "pageNumber": 9}])",
       "book",
       "",
       "",
       {{"a", "A", 0}, {"b", "B", 9}}},
      {"null", "null", "book", "", "", {}},
      {"string", R"("text")", "book", "", "", {}},
      {"number", "4", "book", "", "", {}},
      {"element defaults",
       R"({"pages": [1, {}, {"pageNumber": 7}, {"pageNumber": -1}, {"pageNumber": 2.5},
          {"title": "T", "displayTitle": ""}, {"title": 1, "path": 2}]})",
       "book",
       "",
       "",
       {{"", "Untitled", 0},
        {"", "Untitled", 1},
        {"", "Untitled", 7},
        {"", "Untitled", 3},
        {"", "Untitled", 4},
        {"", "", 5},
        {"", "Untitled", 6}}},
  };
  for (const auto& c : cases) {
    // "book" is the name passed in, which is why it turns up as the expected title wherever the
    // result offers none.
    auto view = build_book_page_view(test::node_of(json::parse(c.result)), "book");
    EXPECT_EQ(view.name_url, "book") << c.name;
    EXPECT_EQ(view.name_js, "book") << c.name;
    EXPECT_EQ(view.title, c.title) << c.name;
    EXPECT_EQ(view.namespace_, c.namespace_) << c.name;
    // Equal to the plain namespace only because the namespaces in the table need no
    // percent-encoding.
    EXPECT_EQ(view.namespace_url, c.namespace_) << c.name;
    EXPECT_EQ(view.has_namespace, !c.namespace_.empty()) << c.name;
    EXPECT_EQ(view.library_name, c.library_name) << c.name;
    EXPECT_EQ(view.page_count, std::to_string(c.pages.size())) << c.name;
    EXPECT_EQ(view.has_pages, !c.pages.empty()) << c.name;
    // Fatal, since the loop below indexes both lists by the expected size.
    ASSERT_EQ(view.pages.size(), c.pages.size()) << c.name;
    for (std::size_t i = 0; i < c.pages.size(); ++i)
      EXPECT_TRUE(c.pages[i] == view.pages[i]) << c.name << " row " << i;
  }
}

class BookPageRender : public ::testing::Test {
 protected:
  // The page of a book `name` whose "books.getPages" result is `result`.
  static std::string render(const json& result, std::string_view name) {
    auto view = build_book_page_view(test::node_of(result), name);
    auto page = oracle::same_as_library("book_page", view, render_book_page(view));
    // ASSERT_TRUE would not compile in a function that returns a value. After a failure the empty
    // text is returned, so the caller's searches for expected text fail too instead of reading a
    // missing value.
    EXPECT_TRUE(page) << page.error();
    return page.value_or("");
  }
  // Writes all four members even when they are empty, so a test with "" covers an empty namespace,
  // as opposed to an absent one.
  static json book(std::string_view title, std::string_view ns, std::string_view library,
                   const json& pages) {
    return {{"title", title}, {"namespace", ns}, {"libraryName", library}, {"pages", pages}};
  }
  static json row(std::string_view path, std::string_view title, std::uint64_t number) {
    return {{"path", path}, {"displayTitle", title}, {"pageNumber", number}};
  }
  static bool has(const std::string& page, std::string_view text) {
    return page.find(text) != std::string::npos;
  }
  // The second path has a slash in it, to show that a nested path stays in one piece through links
  // and script calls.
  json coding = book(
      "Rust Book", "coding", "Coding",
      json::array({row("intro", "Intro", 0), row("ch/two", "Two", 1), row("three", "Three", 2)}));
};

TEST_F(BookPageRender, WithALibrary) {
  auto page = render(coding, "rust");
  EXPECT_TRUE(has(page, "<title>Rust Book — Arko Books</title>"));
  EXPECT_TRUE(has(page, "<a href=\"/library/coding\">Coding</a>"));
  EXPECT_TRUE(has(page, "class=\"book-arko book-arko-coding\""));
  EXPECT_TRUE(has(page, "3 pages  · Coding"));
  EXPECT_TRUE(has(page, "action=\"/library/coding\""));
  EXPECT_TRUE(has(page, "placeholder=\"What would you like to know about Rust Book?\""));
  EXPECT_TRUE(has(page, "href=\"/book/rust/pdf/viewer\""));
  EXPECT_TRUE(has(page, "href=\"/book/rust/pdf\""));
  // The empty last argument stands for the book as a whole; the call in a page's row passes that
  // page's path instead.
  EXPECT_TRUE(has(page, "loadVersions(this, 'rust', '')"));
  EXPECT_TRUE(
      has(page, "<a href=\"/book/rust/page/ch/two\" class=\"text-decoration-none\">Two</a>"));
  EXPECT_TRUE(has(page, "href=\"/book/rust/page/ch/two/pdf/viewer\""));
  EXPECT_TRUE(has(page, "href=\"/book/rust/page/ch/two/pdf\""));
  EXPECT_TRUE(has(page, "loadVersions(this, 'rust', 'ch/two')"));
  // The row with pageNumber 2 shows 3.
  EXPECT_TRUE(has(page, "<span class=\"badge bg-secondary\">3</span>"));
  EXPECT_TRUE(has(page, "id=\"book-voice-btn\""));
  EXPECT_TRUE(
      has(page, "initVoiceSearch('book-voice-btn', 'book-search-input', 'book-voice-status')"));
  EXPECT_TRUE(has(page, "function loadVersions("));
  EXPECT_FALSE(has(page, "No content available yet"));
}

TEST_F(BookPageRender, WithoutALibraryOrPages) {
  // Without pages the question form is left out and a notice takes its place; without a namespace
  // the library link and the separator before its name go as well.
  auto page = render(book("Lonely", "", "", json::array()), "lonely");
  EXPECT_FALSE(has(page, "/library/\">"));
  EXPECT_TRUE(has(page, "class=\"book-arko book-arko-default\""));
  EXPECT_TRUE(has(page, "0 pages "));
  EXPECT_FALSE(has(page, " · "));
  EXPECT_FALSE(has(page, "Ask the Librarian"));
  EXPECT_FALSE(has(page, "book-voice-btn\""));
  EXPECT_TRUE(has(page, "No content available yet"));
  EXPECT_TRUE(
      has(page, "This book has been registered but its pages have not been processed yet."));
  EXPECT_TRUE(
      has(page, "Content will appear here once processing is complete. Check back shortly."));

  // One page is enough to bring the form back, and with an empty namespace its action ends right
  // after "/library/".
  auto with_pages = render(book("Lonely", "", "", json::array({row("p", "P", 0)})), "lonely");
  EXPECT_TRUE(has(with_pages, "action=\"/library/\""));
  EXPECT_TRUE(has(with_pages, "1 pages "));
}

TEST_F(BookPageRender, ANamespaceWithoutThemeStillGetsItsClass) {
  // The class is formed from the namespace itself, whether or not the style sheet knows it.
  auto page = render(book("B", "xyz", "xyz", json::array()), "b");
  EXPECT_TRUE(has(page, "class=\"book-arko book-arko-xyz\""));
  // The leading dot makes this a search for a style rule; the class attribute has a space in that
  // place and does not match.
  EXPECT_FALSE(has(page, ".book-arko-xyz"));
}

TEST_F(BookPageRender, HostileValuesAreEscapedAndEncoded) {
  // One set of awkward characters is sent through each context of the page: text, attribute, link
  // and script string. Each needs its own encoding, so the same value is expected in several
  // forms.
  auto page = render(book("<T>&\"'", "n s", "<L>", json::array({row("p?q/r#s", "<i>x</i>", 0)})),
                     "a'b\"c&d<e>?#%+ \\\n");
  EXPECT_TRUE(has(page, "<title>&lt;T&gt;&amp;&quot;&#x27; — Arko Books</title>"));
  EXPECT_TRUE(has(page, "<a href=\"/library/n%20s\">&lt;L&gt;</a>"));
  EXPECT_TRUE(has(page, "class=\"book-arko book-arko-n s\""));
  // Percent-encoding comes first and HTML escaping second. The apostrophe passes the first step
  // unchanged and becomes &#x27; in the second, while the double quote is already %22 by then.
  EXPECT_TRUE(has(page, "href=\"/book/a&#x27;b%22c%26d%3Ce%3E%3F%23%25%2B%20%5C%0A/pdf\""));
  EXPECT_TRUE(
      has(page, "href=\"/book/a&#x27;b%22c%26d%3Ce%3E%3F%23%25%2B%20%5C%0A/page/p%3Fq/r%23s\""));
  // The script string: backslashes before quotes and backslashes, the newline as \n,
  // then HTML-escaped for the attribute.
  EXPECT_TRUE(
      has(page, "loadVersions(this, 'a\\&#x27;b\\&quot;c&amp;d&lt;e&gt;?#%+ \\\\\\n', 'p?q/r#s')"));
  // Looked for in both forms: the escaped title must be there, and the raw tag must not be
  // anywhere in the page.
  EXPECT_TRUE(has(page, "&lt;i&gt;x&lt;/i&gt;"));
  EXPECT_FALSE(has(page, "<i>x</i>"));
}

}  // namespace
}  // namespace viewer
