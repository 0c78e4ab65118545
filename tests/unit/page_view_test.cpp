/*
 * Follows a book page from its URL to its HTML. The path's suffix first chooses between page, page
 * viewer and book PDF; build_page_view then turns the JSON result of the books server into a view,
 * with a default for whatever is absent or mistyped; render_page_view finally writes the view into
 * the template. The tests take these steps in that order, and the rendering tests start from JSON
 * as well, so they cover the last two steps together.
 */
#include "src/handlers/pages/page_view.hpp"

#include <gtest/gtest.h>

#include "tests/unit/books_answers.hpp"
#include "tests/unit/template_oracle.hpp"

namespace viewer {
namespace {

using nlohmann::json;

// The suffixes count only with their leading slash and in lower case: "pdf/viewer" and
// "chapter/PDF" are ordinary pages. For the viewer, the title is the last segment of the remaining
// path with underscores turned into spaces, so "part_one/getting_started" gives "getting started",
// and "dir/" gives an empty title because nothing follows its slash. The other two targets leave
// path and title empty.
TEST(ChoosePageRoute, BySuffix) {
  struct Case {
    const char* path;
    PageViewTarget target;
    const char* page_path;
    const char* page_title;
  };
  const Case cases[] = {
      {"intro/pdf/viewer", PageViewTarget::pdf_viewer, "intro", "intro"},
      {"part_one/getting_started/pdf/viewer", PageViewTarget::pdf_viewer,
       "part_one/getting_started", "getting started"},
      {"/pdf/viewer", PageViewTarget::pdf_viewer, "", ""},
      {"dir//pdf/viewer", PageViewTarget::pdf_viewer, "dir/", ""},
      {"pdf/viewer", PageViewTarget::page, "", ""},
      {"notes.pdf", PageViewTarget::page, "", ""},
      {"chapter/PDF", PageViewTarget::page, "", ""},
      {"chapter/pdf/Viewer", PageViewTarget::page, "", ""},
      {"chapter/pdf", PageViewTarget::book_pdf, "", ""},
      {"/pdf", PageViewTarget::book_pdf, "", ""},
      {"pdf", PageViewTarget::page, "", ""},
      {"chapter", PageViewTarget::page, "", ""},
      {"", PageViewTarget::page, "", ""},
  };
  for (const auto& c : cases) {
    auto route = choose_page_view_route(c.path);
    EXPECT_EQ(route.target, c.target) << c.path;
    EXPECT_EQ(route.page_path, c.page_path) << c.path;
    EXPECT_EQ(route.page_title, c.page_title) << c.path;
  }
}

// The defaults are what an empty result must yield, so a case names just the fields in which it
// differs. The default book title is the book name the test passes in.
struct PageCase {
  const char* name;
  const char* result;
  std::string title = "Page";
  std::string book_title = "book";
  std::string content_html = "";
  std::uint64_t page_number = 0;
  std::string prev_path = "";
  std::string next_path = "";
};

TEST(BuildPageView, ReadsTheResultWithDefaults) {
  // Presence and type matter differently per member. A bookTitle that is present but no string
  // still shuts out "book", and the title falls back to the book's name. A contentHtml that is no
  // string gives way to the Markdown in "content", while an empty string is a value and wins.
  const PageCase cases[] = {
      {.name = "empty object", .result = "{}"},
      {.name = "not an object", .result = "[1, 2]"},
      {.name = "null", .result = "null"},
      {"full",
       R"({"title": "T", "bookTitle": "B", "contentHtml": "<p>x</p>", "content": "# no",
           "pageNumber": 4, "prevPath": "a", "nextPath": "chapter-2"})",
       "T", "B", "<p>x</p>", 4, "a", "chapter-2"},
      {.name = "book when no bookTitle", .result = R"({"book": "B"})", .book_title = "B"},
      {.name = "bookTitle not a string decides", .result = R"({"bookTitle": 3, "book": "B"})"},
      {.name = "markdown content",
       .result = R"({"content": "# H\n"})",
       .content_html = "<h1>H</h1>\n"},
      {.name = "empty contentHtml kept", .result = R"({"contentHtml": "", "content": "# H"})"},
      {.name = "contentHtml not a string",
       .result = R"({"contentHtml": 1, "content": "x"})",
       .content_html = "<p>x</p>\n"},
      {.name = "mistyped members",
       .result = R"({"title": 1, "pageNumber": -1, "prevPath": 2, "nextPath": null})"},
      {.name = "fraction page number", .result = R"({"pageNumber": 2.5})"},
  };
  for (const auto& c : cases) {
    auto view = build_page_view(test::node_of(json::parse(c.result)), "book", "p/q");
    EXPECT_EQ(view.title, c.title) << c.name;
    EXPECT_EQ(view.book_title, c.book_title) << c.name;
    EXPECT_EQ(view.book_url, "/book/book") << c.name;
    EXPECT_EQ(view.page_url, "/book/book/page/p/q") << c.name;
    EXPECT_EQ(view.path, "p/q") << c.name;
    EXPECT_EQ(view.content_html, c.content_html) << c.name;
    // The result counts pages from zero and the view from one: pageNumber 4 shows as "5", and a
    // missing, negative or fractional number becomes 0 and shows as "1".
    EXPECT_EQ(view.number, decimal_plus_one(c.page_number)) << c.name;
    // The cases' paths need no encoding.
    EXPECT_EQ(view.has_prev, !c.prev_path.empty()) << c.name;
    // The URL is built even without a neighbour and then ends in a bare slash. Whether there is a
    // link to show must be read from has_prev and has_next, never from the URL being empty.
    EXPECT_EQ(view.prev_url, "/book/book/page/" + c.prev_path) << c.name;
    EXPECT_EQ(view.has_next, !c.next_path.empty()) << c.name;
    EXPECT_EQ(view.next_url, "/book/book/page/" + c.next_path) << c.name;
    EXPECT_TRUE(view.other_pages.empty()) << c.name;
  }
}

TEST(BuildPageView, OtherPages) {
  auto view = build_page_view(
      test::node_of(
          json::parse(R"({"otherPages": [{"path": "a", "displayTitle": "A", "isCurrent": true},
                                     {"path": "b"}, 3, {"isCurrent": "yes", "displayTitle": 1}]})")),
      "book", "a");
  // Entries are never dropped: the number 3 becomes an entry with an empty path and title, so four
  // go in and four come out. The string "yes" is not a boolean and does not mark an entry as
  // current.
  ASSERT_EQ(view.other_pages.size(), 4u);
  EXPECT_EQ(view.other_pages[0].url, "/book/book/page/a");
  EXPECT_EQ(view.other_pages[0].display_title, "A");
  EXPECT_TRUE(view.other_pages[0].is_current);
  EXPECT_EQ(view.other_pages[1].display_title, "");
  EXPECT_FALSE(view.other_pages[1].is_current);
  EXPECT_EQ(view.other_pages[2].url, "/book/book/page/");
  EXPECT_FALSE(view.other_pages[3].is_current);
  // An object where the array should be counts as no pages at all.
  EXPECT_TRUE(build_page_view(test::node_of(json::parse(R"({"otherPages": {}})")), "b", "p")
                  .other_pages.empty());
}

bool has(const std::string& page, std::string_view text) {
  return page.find(text) != std::string::npos;
}

// The page `path` of the book `name` whose "books.getPage" result is `result`.
std::expected<std::string, std::string> render(const char* result, std::string_view name,
                                               std::string_view path) {
  auto view = build_page_view(test::node_of(json::parse(result)), name, path);
  // The oracle gets both the view and the page rendered from it, and its failure comes back as the
  // error, so callers must assert the result before they search the page.
  return oracle::same_as_library("page_view", view, render_page_view(view));
}

TEST(RenderPageView, LinksButtonsAndContent) {
  auto page = render(R"({"title": "Intro", "bookTitle": "Rust", "pageNumber": 4,
      "contentHtml": "<h1>Hi</h1><div class=\"mermaid\">graph TD; A-->B</div>",
      "nextPath": "chapter-2", "otherPages": [{"path": "ch/intro", "displayTitle": "Intro",
      "isCurrent": true}, {"path": "ch/two", "displayTitle": "", "isCurrent": false}]})",
                     "rust", "ch/intro");
  ASSERT_TRUE(page) << page.error();
  // The line break inside the title belongs to the expected text; a template that joins the two
  // lines fails here.
  EXPECT_TRUE(has(*page, "<title>Intro - Rust -\nArko Books</title>"));
  EXPECT_TRUE(has(*page, "<a href=\"/book/rust\">Rust</a>"));
  EXPECT_TRUE(has(*page, "<dd>5</dd>"));
  EXPECT_TRUE(has(*page, "title=\"ch/intro\""));
  EXPECT_TRUE(has(*page,
                  "<a href=\"/book/rust/page/ch/intro\" class=\"list-group-item "
                  "list-group-item-action text-truncate active\">Intro</a>"));
  // This entry is not current, so its class list ends without "active", and its empty display
  // title leaves an empty link rather than falling back to the path.
  EXPECT_TRUE(has(*page,
                  "<a href=\"/book/rust/page/ch/two\" class=\"list-group-item "
                  "list-group-item-action text-truncate\"></a>"));
  EXPECT_TRUE(has(*page, "href=\"/book/rust/pdf/viewer\" title=\"View entire book as PDF\""));
  EXPECT_TRUE(
      has(*page, "href=\"/book/rust/page/ch/intro/pdf/viewer\" title=\"View this page as PDF\""));
  // The result has no prevPath, so the button must be absent, not merely without a target.
  EXPECT_FALSE(has(*page, "Prev</a>"));
  EXPECT_TRUE(has(*page, "href=\"/book/rust/page/chapter-2\">Next"));
  // The content is already HTML and goes into the page unescaped, unlike the titles.
  EXPECT_TRUE(has(*page, "<h1>Hi</h1><div class=\"mermaid\">graph TD; A-->B</div>"));
  EXPECT_TRUE(has(*page, "id=\"page-content\""));
}

TEST(RenderPageView, HostileValuesAreEscaped) {
  auto page = render(R"({"title": "</title><script>x</script>", "bookTitle": "B&B",
      "contentHtml": "", "pageNumber": 0, "prevPath": "p?"})",
                     "a?b", "c#d/e f");
  ASSERT_TRUE(page);
  EXPECT_TRUE(
      has(*page,
          "<title>&lt;/title&gt;&lt;script&gt;x&lt;/script&gt; - B&amp;B -\nArko Books</title>"));
  // contentHtml is empty in this case, so an unescaped script could only have come from the title.
  EXPECT_FALSE(has(*page, "<script>x</script>"));
  // The encoding works on each part of the URL: "?" becomes %3F, "#" becomes %23 and a space %20,
  // while the slash between "c#d" and "e f" stays a separator.
  EXPECT_TRUE(has(*page, "href=\"/book/a%3Fb/page/c%23d/e%20f/pdf/viewer\""));
  EXPECT_TRUE(
      has(*page, "href=\"/book/a%3Fb/page/p%3F\"><i class=\"bi bi-chevron-left\"></i> Prev"));
  EXPECT_TRUE(has(*page, "<dd>1</dd>"));
}

}  // namespace
}  // namespace viewer
