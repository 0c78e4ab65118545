// Every embedded page renders exactly what the Mustache library renders from the
// same text and the same record: with lists of several items holding markup, and
// with every list empty and every flag the other way.

#include <gtest/gtest.h>

#include "src/handlers/pages/book_page.hpp"
#include "src/handlers/pages/home_page.hpp"
#include "src/handlers/pages/import_page.hpp"
#include "src/handlers/pages/library_page.hpp"
#include "src/handlers/pages/page_view.hpp"
#include "src/handlers/pages/pdf_viewer_page.hpp"
#include "src/handlers/pages/search_page.hpp"
#include "tests/unit/template_oracle.hpp"

namespace viewer {
namespace {

// Holds the five characters that get escaped, a two-byte letter, and a line break followed by
// blanks. A field that one side escapes and the other copies raw shows up, and so does a value
// whose line break is mistaken for one of the template.
const std::string markup = "<a href=\"x\">&'é</a>\n  x";

// Renders the record once through the server's own path and once through the library, then
// compares the bytes. Both sides read the same record, so a wrong value in it can't cause a
// difference; just the rendering can.
template <class R>
void expect_same_as_library(std::string_view page, const R& record) {
  SCOPED_TRACE(std::string(page));
  auto rendered = render_page(page, record);
  // A failed assertion leaves this helper and not the test, so the remaining pages are still
  // compared.
  ASSERT_TRUE(rendered) << rendered.error();
  EXPECT_EQ(*rendered, oracle::render_page_with_library(page, record));
}

// The answers' part with every list of several items and every flag set.
template <class View>
View with_answers() {
  // A template because the search and library views share these member names without a common type
  // here; a view lacking one of them fails to compile.
  View view;
  view.query = "q " + markup;
  view.book = "b1" + markup;
  view.topics = "tech" + markup;
  view.has_query = view.has_book = view.has_topics = view.has_results = view.show_line = true;
  view.result_count = "3";
  for (int i = 0; i < 3; ++i) {
    // Just the middle result has its flag set, so a flag carried over from one item to the next
    // would change the output. The values are matched to the members by position, so a member
    // added in the middle of the struct shifts those after it.
    view.results.push_back({"tech" + markup, "primary", "book " + markup, "/book/b" + markup,
                            "/book/b/page/p" + markup, "T" + markup, "90", "Q" + markup,
                            "A" + markup, "4", i == 1, i == 1 ? "12" : "0"});
  }
  view.warning = "careful " + markup;
  view.has_warning = true;
  // One active and one inactive entry, so that both branches of the flag are rendered within one
  // list.
  view.topic_filters = {{"tech" + markup, "tech'" + markup, "primary", true},
                        {"news", "news", "info", false}};
  view.clear_topics_href = "/search?q=" + markup;
  view.all_books_href = "/search?q=&ns=" + markup;
  view.all_books_active = true;
  view.book_filters = {{"b 1" + markup, "/b1" + markup, true}, {"b 2", "/b2", false}};
  // The backslash is doubled, so the value holds the six characters of the escape sequence and not
  // a "<". The raw markup after it makes no valid script, which doesn't matter as just equality is
  // checked.
  view.query_js = "q\\u003c" + markup;
  view.book_js = "b1" + markup;
  view.namespace_js = "ns" + markup;
  return view;
}

// Pages with fields are rendered twice, filled and then from an empty view, so that sections and
// their inverted forms both run. The first two have no fields and need one pass.
TEST(TemplateRendering, EveryPageRendersAsTheMustacheLibraryDoes) {
  expect_same_as_library("docs", templating::NoFields{});
  expect_same_as_library("pdf_convert", templating::NoFields{});

  HomeView home{true,
                "2",
                "3",
                {{"coding" + markup, "Coding " + markup, "3", "bi-code-slash" + markup, "0"},
                 {"x%20y", "X", "0", "bi-book", "1"}}};
  expect_same_as_library("home", home);
  // A default-made view has empty lists and strings.
  expect_same_as_library("home", HomeView{});

  BookPageView book{
      "Title " + markup,
      "b%2F%C3%A9" + markup,
      "b/é" + markup,
      "ns " + markup,
      "ns%20" + markup,
      true,
      "Lib " + markup,
      "2",
      true,
      {{"1", "One " + markup, "p/1" + markup, "p/1'" + markup}, {"2", "Two", "p%202", "p 2"}}};
  expect_same_as_library("book_page", book);
  expect_same_as_library("book_page", BookPageView{});

  // This view is built by import_page_view and not by hand, so the comparison covers what that
  // function produces, with two entries and with none.
  expect_same_as_library("import", import_page_view({{"n1", "N " + markup}, {"n2", "N2"}}));
  expect_same_as_library("import", import_page_view({}));

  // The sixth value is markup on purpose, with the sample text inside a paragraph. Of the two
  // entries in the list at the end, one has its flag set.
  PageView page{"T " + markup,
                "B " + markup,
                "/book/b" + markup,
                "/book/b/page/p/x" + markup,
                "p/x" + markup,
                "<p>" + markup + "</p>",
                "5",
                true,
                "/book/b/page/p/0",
                true,
                "/book/b/page/p/2" + markup,
                {{"/book/b/page/p/0", "Zero " + markup, false}, {"/book/b/page/p/x", "X", true}}};
  expect_same_as_library("page_view", page);
  expect_same_as_library("page_view", PageView{});

  // Most neighbours here are strings, so swapping two of them would still compile and still pass:
  // the test compares renderings, not meanings.
  PdfViewerPage pdf{"T " + markup, "/book/b",        "B " + markup,  true,
                    "ns" + markup, "L " + markup,    true,           "/book/b/page/p/1",
                    "P" + markup,  "/back" + markup, "/dl" + markup, "/pdf/x" + markup};
  expect_same_as_library("pdf_viewer", pdf);
  expect_same_as_library("pdf_viewer", PdfViewerPage{});

  auto search = with_answers<SearchPageView>();
  // The trailing underscore is needed because `namespace` is a keyword.
  search.namespace_ = "ns" + markup;
  search.has_namespace = search.has_namespace_filters = true;
  search.namespace_filters = {{"n 1" + markup, "/library/n1" + markup, false},
                              {"n 2", "/library/n2", true}};
  search.results_json = "[1]";
  expect_same_as_library("search", search);
  // Without the shared answers, this pass takes the path of a search page that has nothing to
  // show.
  expect_same_as_library("search", SearchPageView{});

  auto library = with_answers<LibraryPageView>();
  library.namespace_ = "coding" + markup;
  library.library_href = "/library/coding" + markup;
  library.display_name = "Coding " + markup;
  library.banner_icon = "bi-code-slash" + markup;
  library.book_count = "2";
  library.tag = "t1" + markup;
  library.has_tag = library.has_books = library.has_tags = true;
  // The first book has two inner entries and the second has none, so an empty list is met inside a
  // filled one, and the inner list must start afresh for each book.
  library.books = {
      {"b1" + markup, "b1'" + markup, "B " + markup, true, {{"k1"}, {"k " + markup}}, "3"},
      {"b2", "b2", "B2", false, {}, "0"}};
  library.tags = {{"t1", "/library/coding?tag=t1", true},
                  {"t " + markup, "/library/coding?tag=t" + markup, false}};
  expect_same_as_library("library", library);
  expect_same_as_library("library", LibraryPageView{});
}

}  // namespace
}  // namespace viewer
