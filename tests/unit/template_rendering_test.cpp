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

const std::string markup = "<a href=\"x\">&'é</a>\n  x";

template <class R>
void expect_same_as_library(std::string_view page, const R& record) {
  SCOPED_TRACE(std::string(page));
  auto rendered = render_page(page, record);
  ASSERT_TRUE(rendered) << rendered.error();
  EXPECT_EQ(*rendered, oracle::render_page_with_library(page, record));
}

SearchResults full_results() {
  SearchResults found;
  for (int i = 0; i < 3; ++i) {
    SearchResultView result{"tech" + markup,  "primary",    "book " + markup,
                            "/book/b/page/p", "T" + markup, 90,
                            "Q" + markup,     "A" + markup, 3,
                            std::nullopt};
    if (i == 1) result.line_number = 12;
    found.results.push_back(result);
  }
  found.warning = "careful " + markup;
  found.topic_filters = {{"tech" + markup, "primary", true}, {"news", "info", false}};
  found.book_filters = {{"b1", "b 1" + markup, true}, {"b2", "b 2", false}};
  found.namespace_filters = {{"n1", "n 1" + markup, false}, {"n2", "n 2", true}};
  return found;
}

TEST(TemplateRendering, EveryPageRendersAsTheMustacheLibraryDoes) {
  expect_same_as_library("docs", templating::NoFields{});
  expect_same_as_library("pdf_convert", templating::NoFields{});

  HomeView home{true,
                "2",
                "3",
                {{"coding" + markup, "Coding " + markup, "3", "bi-code-slash" + markup, "0"},
                 {"x%20y", "X", "0", "bi-book", "1"}}};
  expect_same_as_library("home", home);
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

  expect_same_as_library("import", import_page_view({{"n1", "N " + markup}, {"n2", "N2"}}));
  expect_same_as_library("import", import_page_view({}));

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

  PdfViewerPage pdf{"T " + markup, "/book/b",        "B " + markup,  true,
                    "ns" + markup, "L " + markup,    true,           "/book/b/page/p/1",
                    "P" + markup,  "/back" + markup, "/dl" + markup, "/pdf/x" + markup};
  expect_same_as_library("pdf_viewer", pdf);
  expect_same_as_library("pdf_viewer", PdfViewerPage{});

  SearchPageView search{"q " + markup, "ns", "b1", "tech", true, full_results(), "[1]"};
  expect_same_as_library("search", search_record(search));
  expect_same_as_library("search", search_record(SearchPageView{}));

  LibraryPageView library{"coding",
                          "Coding " + markup,
                          "q " + markup,
                          "t1",
                          "b1",
                          "tech",
                          true,
                          {{"b1", "B " + markup, {"k1", "k " + markup}, 3}, {"b2", "B2", {}, 0}},
                          {"t1", "t " + markup},
                          full_results()};
  expect_same_as_library("library", library_record(library));
  expect_same_as_library("library", library_record(LibraryPageView{}));
}

}  // namespace
}  // namespace viewer
