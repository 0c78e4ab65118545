/*
 * Checks the library page in two stages, first the view built from a query and a JSON answer, then
 * the HTML rendered from it. view_of builds the view from a book listing, and add_library_answers
 * afterwards puts search results or a warning into that same view, so it has to run before render
 * when a question is tested. render passes view and page to the oracle helper and returns the
 * HTML, in which has looks for exact fragments. names, keywords and tags flatten parts of a view
 * into string lists, so that order and duplicates count in the comparison.
 */
#include "src/handlers/pages/library_page.hpp"

#include <gtest/gtest.h>

#include "tests/unit/books_answers.hpp"
#include "tests/unit/template_oracle.hpp"

namespace viewer {
namespace {

using nlohmann::json;

bool has(const std::string& page, std::string_view text) {
  return page.find(text) != std::string::npos;
}

std::string render(const LibraryPageView& view) {
  auto page = oracle::same_as_library("library", view, render_library_page(view));
  // The failure is reported here, and the caller continues with an empty page instead of reading a
  // missing value.
  EXPECT_TRUE(page) << page.error();
  return page.value_or("");
}

// The result text must be valid JSON, as parse throws otherwise. The defaults stand for a visit to
// "lib" without question or filters.
LibraryPageView view_of(const char* result, LibraryQuery query = {}, std::string_view ns = "lib") {
  return build_library_view(ns, query, test::answer_with(json::parse(result)));
}

std::vector<std::string> names(const LibraryPageView& view) {
  std::vector<std::string> out;
  for (const auto& card : view.books) out.push_back(card.name_url);  // no encoding needed
  return out;
}

std::vector<std::string> keywords(const BookCardView& card) {
  std::vector<std::string> out;
  for (const auto& keyword : card.keywords) out.push_back(keyword.keyword);
  return out;
}

std::vector<std::string> tags(const LibraryPageView& view) {
  std::vector<std::string> out;
  for (const auto& tag : view.tags) out.push_back(tag.tag);
  return out;
}

// The tags overlap on purpose: "y" selects a and b, "x" selects a alone, and c has no keywords, so
// it shows up only without a tag filter.
constexpr const char* three_books = R"({"displayName": "Lib", "books": [
    {"name": "a", "keywords": ["x", "y"]}, {"name": "b", "keywords": ["y"]}, {"name": "c"}]})";

// The display name falls back to the namespace when it is missing or not text, but an empty string
// is kept. A title falls back to the name and then to "Untitled". The element 5 still makes a
// card, with all defaults. Page counts of -2 and 2.5 become 0, and the keywords ["b", 1, "a", "b"]
// lose only the number, so order and duplicate stay.
TEST(BuildLibraryView, ReadsTheLibraryWithDefaults) {
  struct Case {
    const char* result;
    std::string display_name;
    // The tuple holds name, title, keywords and page count, in this order.
    std::vector<std::tuple<std::string, std::string, std::vector<std::string>, std::uint64_t>>
        books;
  };
  const Case cases[] = {
      {"null", "lib", {}},
      {"[1]", "lib", {}},
      {R"({"displayName": ""})", "", {}},
      {R"({"displayName": 4, "books": {"name": "x"}})", "lib", {}},
      {R"({"books": [5, {"name": "n"}, {"title": "T", "name": "n2", "pageCount": 12},
                     {"title": 3, "pageCount": -2}, {"keywords": ["b", 1, "a", "b"], "pageCount": 2.5}]})",
       "lib",
       {{"", "Untitled", {}, 0},
        {"n", "n", {}, 0},
        {"n2", "T", {}, 12},
        {"", "Untitled", {}, 0},
        {"", "Untitled", {"b", "a", "b"}, 0}}},
  };
  for (const auto& c : cases) {
    auto view = view_of(c.result);
    EXPECT_EQ(view.namespace_, "lib") << c.result;
    EXPECT_EQ(view.display_name, c.display_name) << c.result;
    // This stops the test on a wrong size, because the loop below indexes view.books by the
    // expected count.
    ASSERT_EQ(view.books.size(), c.books.size()) << c.result;
    EXPECT_EQ(view.book_count, std::to_string(c.books.size())) << c.result;
    EXPECT_EQ(view.has_books, !c.books.empty()) << c.result;
    for (std::size_t i = 0; i < c.books.size(); ++i) {
      const auto& card = view.books[i];
      EXPECT_EQ(card.name_url, std::get<0>(c.books[i])) << c.result << " " << i;
      EXPECT_EQ(card.name_js, std::get<0>(c.books[i])) << c.result << " " << i;
      EXPECT_EQ(card.title, std::get<1>(c.books[i])) << c.result << " " << i;
      EXPECT_EQ(keywords(card), std::get<2>(c.books[i])) << c.result << " " << i;
      EXPECT_EQ(card.has_keywords, !std::get<2>(c.books[i]).empty()) << c.result << " " << i;
      EXPECT_EQ(card.page_count, std::to_string(std::get<3>(c.books[i]))) << c.result << " " << i;
    }
  }
  // A failed listing still gives a usable view, named after the namespace and without books or
  // tags.
  auto failed = build_library_view("lib", {}, std::unexpected(std::string("Connection failed: x")));
  EXPECT_EQ(failed.display_name, "lib");
  EXPECT_TRUE(failed.books.empty());
  EXPECT_TRUE(failed.tags.empty());
}

// The tag list comes from all books, not from the filtered ones, so x and y remain even when "z"
// matches no book. Matching is case-sensitive: "Y" finds nothing.
TEST(BuildLibraryView, FiltersByTagAndListsEveryTagSortedByBytes) {
  struct Case {
    std::string tag;
    std::vector<std::string> books;
  };
  const Case cases[] = {
      {"", {"a", "b", "c"}}, {"y", {"a", "b"}}, {"x", {"a"}}, {"Y", {}}, {"z", {}}};
  for (const auto& c : cases) {
    // The braces fill question, tag, book and topic, in this order; only the tag is set here.
    auto view = view_of(three_books, {"", c.tag, "", ""});
    EXPECT_EQ(names(view), c.books) << c.tag;
    EXPECT_EQ(tags(view), (std::vector<std::string>{"x", "y"})) << c.tag;
  }
  // Byte order puts capitals before small letters and "a" before "ab". "é" comes last because its
  // first UTF-8 byte is above all ASCII. Tags repeated within a book or across books appear once.
  auto sorted = view_of(
      R"({"books": [{"keywords": ["b", "ab", "a", "é", "B", "b"]}, {"keywords": ["a", "Z"]}]})");
  EXPECT_EQ(tags(sorted), (std::vector<std::string>{"B", "Z", "a", "ab", "b", "é"}));
}

TEST(AddLibraryAnswers, ReadsAnswersOrWarns) {
  // One view takes both answers in turn, which shows that a later success clears the warning left
  // by an earlier failure.
  auto view = view_of(three_books, {"q", "", "b", "Tech"});
  // The error text itself does not reach the view; a fixed sentence for the reader replaces it.
  add_library_answers(view, std::unexpected(std::string("RPC error: {}")));
  EXPECT_EQ(view.warning, "Search service is currently unavailable. Please try again later.");
  EXPECT_TRUE(view.results.empty());

  add_library_answers(
      view,
      test::answer_with(json::parse(
          R"({"results": [{"topic": "Tech", "book": "b"}, {"topic": "tech", "book": "a"}]})")));
  EXPECT_EQ(view.warning, "");
  EXPECT_FALSE(view.has_warning);
  // "Tech" and "tech" count as two topics, and only the one equal to the query's topic is active.
  // The size checks must stop the test before the entries are indexed.
  ASSERT_EQ(view.topic_filters.size(), 2u);
  EXPECT_TRUE(view.topic_filters[0].active);
  EXPECT_FALSE(view.topic_filters[1].active);
  ASSERT_EQ(view.book_filters.size(), 2u);
  EXPECT_TRUE(view.book_filters[0].active);
}

// The comparison is exact, so "Coding" with a capital gets the same general icon as the unlisted
// "docs".
TEST(LibraryBannerIcon, ChosenByTheExactNamespace) {
  EXPECT_EQ(library_banner_icon("coding"), "bi-code-slash");
  EXPECT_EQ(library_banner_icon("arkobooks"), "bi-journal-richtext");
  EXPECT_EQ(library_banner_icon("literature"), "bi-book");
  EXPECT_EQ(library_banner_icon("safrel"), "bi-cpu");
  EXPECT_EQ(library_banner_icon("pelmora"), "bi-globe-americas");
  EXPECT_EQ(library_banner_icon("bintra"), "bi-diagram-3");
  EXPECT_EQ(library_banner_icon("default"), "bi-journal-richtext");
  EXPECT_EQ(library_banner_icon("docs"), "bi-journal-richtext");
  EXPECT_EQ(library_banner_icon("Coding"), "bi-journal-richtext");
}

// add_library_answers is not called, so the page must leave out both the summary and the script
// constant for the question. With no tag chosen, the "All" button is the filled one and the tag
// buttons are outlined.
TEST(RenderLibraryPage, WithoutAQuestion) {
  auto page = render(view_of(three_books, {}, "coding"));
  EXPECT_TRUE(has(page, "<title>Lib — Arko Books</title>"));
  EXPECT_TRUE(has(page,
                  "<div class=\"library-arko lib-arko-coding\" style=\"border-radius: 2rem; "
                  "text-align: center; padding: 2rem\">"));
  EXPECT_TRUE(has(page, "<i class=\"bi bi-code-slash\"></i>"));
  EXPECT_TRUE(has(page, "<p class=\"stats\">3 books</p>"));
  EXPECT_TRUE(has(page, "<form action=\"/library/coding\" method=\"get\">"));
  EXPECT_TRUE(has(page, "placeholder=\"What would you like to know about Lib?\""));
  EXPECT_FALSE(has(page, "ai-summary"));
  EXPECT_FALSE(has(page, "const searchQuery"));
  EXPECT_TRUE(
      has(page, "initVoiceSearch('lib-voice-btn', 'lib-search-input', 'lib-voice-status');"));
  EXPECT_TRUE(has(page, "Books in Lib"));
  EXPECT_TRUE(
      has(page, "<a href=\"/library/coding\" class=\"btn btn-sm btn-secondary me-1\">All</a>"));
  EXPECT_TRUE(
      has(page,
          "<a href=\"/library/coding?tag=x\" class=\"btn btn-sm btn-outline-primary me-1\">x</a>"));
  EXPECT_TRUE(has(
      page,
      "<a class=\"btn btn-outline-secondary\" href=\"/book/a/pdf/viewer\" title=\"View PDF\">"));
  EXPECT_TRUE(has(
      page, "<a class=\"btn btn-outline-secondary\" href=\"/book/a/pdf\" title=\"Download PDF\">"));
  EXPECT_TRUE(has(page, "onclick=\"loadVersions(this, 'a', '')\""));
  EXPECT_TRUE(has(page, "function loadVersions"));
}

// The empty name is not replaced while rendering either, so title and heading keep their empty
// place.
TEST(RenderLibraryPage, EmptyDisplayNameIsUsedAsItIs) {
  auto page = render(view_of(R"({"displayName": ""})"));
  EXPECT_TRUE(has(page, "<title> — Arko Books</title>"));
  EXPECT_TRUE(has(page, "<h1></h1>"));
}

TEST(RenderLibraryPage, TagFilterAndImportAlert) {
  // The statistics count the filtered books, so "y" gives 2 of the 3. The chosen tag is now filled
  // and "All" outlined. The hidden input sends the tag along when the search form is submitted.
  auto tagged = render(view_of(three_books, {"", "y", "", ""}));
  EXPECT_TRUE(has(tagged, "<p class=\"stats\">2 books</p>"));
  EXPECT_TRUE(has(
      tagged, "<a href=\"/library/lib\" class=\"btn btn-sm btn-outline-secondary me-1\">All</a>"));
  EXPECT_TRUE(
      has(tagged, "<a href=\"/library/lib?tag=y\" class=\"btn btn-sm btn-primary me-1\">y</a>"));
  EXPECT_TRUE(
      has(tagged,
          "<a href=\"/library/lib?tag=x\" class=\"btn btn-sm btn-outline-primary me-1\">x</a>"));
  EXPECT_TRUE(has(tagged, "<input type=\"hidden\" name=\"tag\" value=\"y\">"));

  // A tag without matches shows the text of an empty library, and the tag links are gone too,
  // although the view still lists x and y.
  auto none = render(view_of(three_books, {"", "z", "", ""}));
  EXPECT_TRUE(has(none, "<p class=\"stats\">0 books</p>"));
  EXPECT_TRUE(has(
      none,
      "No books in this library yet. <a href=\"/import\">Import a collection</a> to get started."));
  EXPECT_FALSE(has(none, "?tag="));
}

// The same values appear in several encodings. The question a&b is a%26b in a link, a&amp;b in
// visible text and plain a&b in the script. The ampersand that separates link parameters is itself
// written as &amp; inside the attribute.
TEST(RenderLibraryPage, AnswersWithFiltersAndEncodedLinks) {
  LibraryQuery query{"a&b", "t", "my book", "Tech"};
  auto view = view_of(three_books, query, "n s&");
  add_library_answers(view, test::answer_with(json::parse(R"({"results": [
      {"topic": "Tech", "book": "my book", "page": "p", "lineNumber": 4, "relevance": 50},
      {"topic": "tech", "book": "o"}]})")));
  auto page = render(view);
  const std::string base = "/library/n%20s%26?q=a%26b";
  EXPECT_TRUE(has(page, "Found 2 results for &quot;a&amp;b&quot;"));
  EXPECT_TRUE(has(page, "id=\"ai-summary-panel\""));
  EXPECT_TRUE(has(page, "AI-Generated Summary"));
  // Each link changes one choice and keeps the others: this one drops the topic and keeps the
  // book, "All Books" drops the book and keeps the topic, and a book entry sets the book and keeps
  // the topic.
  EXPECT_TRUE(has(
      page, "<a href=\"" + base +
                "&amp;book=my%20book\" class=\"btn btn-sm btn-outline-secondary w-100 mb-3\">"));
  EXPECT_TRUE(
      has(page,
          "<a href=\"" + base +
              "&amp;topics=Tech\" class=\"list-group-item list-group-item-action\">All Books</a>"));
  EXPECT_TRUE(has(page, "<a href=\"" + base +
                            "&amp;book=my%20book&amp;topics=Tech\" class=\"list-group-item "
                            "list-group-item-action active\">my book</a>"));
  EXPECT_TRUE(has(
      page,
      "<a href=\"" + base +
          "&amp;book=o&amp;topics=Tech\" class=\"list-group-item list-group-item-action\">o</a>"));
  // The answer carries lineNumber 4, but the page does not show it in this form.
  EXPECT_FALSE(has(page, "Line 4"));
  EXPECT_TRUE(has(page, "<form action=\"/library/n%20s%26\" method=\"get\">"));
  // A class value is no URL, so the namespace is escaped for HTML only and its space is not
  // percent-encoded.
  EXPECT_TRUE(has(page, "class=\"library-arko lib-arko-n s&amp;\""));
  EXPECT_TRUE(has(page, "const libraryNamespace = \"n s&\";"));
  // Browsers do not decode entities inside a script element, so the ampersand has to stay raw
  // here.
  EXPECT_TRUE(has(page, "const searchQuery = \"a&b\";"));
  EXPECT_TRUE(has(page, "const bookFilter = \"my book\";"));
  EXPECT_TRUE(has(page, "function formatAISummary"));
}

// An empty result list is an answer, not a failure: the page says that nothing was found and has
// no summary panel, yet the script still gets the question.
TEST(RenderLibraryPage, QuestionWithoutAnswers) {
  auto view = view_of(three_books, {"why", "", "", ""});
  add_library_answers(view, test::answer_with(json::parse(R"({"results": []})")));
  auto page = render(view);
  // The line break and the eight spaces belong to the expected text, so a change of whitespace in
  // the template breaks this match.
  EXPECT_TRUE(has(
      page, "No results found for &quot;why&quot; in Lib. Try rephrasing\n        your question."));
  EXPECT_FALSE(has(page, "id=\"ai-summary-panel\""));
  EXPECT_TRUE(has(page, "const searchQuery = \"why\";"));

  // Reusing the view turns the empty answer into a failed one, and the page must then show the
  // warning and no topic filter.
  add_library_answers(view, std::unexpected(std::string("Connection failed: x")));
  page = render(view);
  EXPECT_TRUE(has(page, "Search service is currently unavailable. Please try again later."));
  EXPECT_FALSE(has(page, "By Topic"));
}

}  // namespace
}  // namespace viewer
