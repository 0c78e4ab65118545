/*
 * Follows the library list from JSON to HTML. build_home_view turns a JSON node into a HomeView
 * whose counts are already text, and render_home_page turns that view into the page. The first
 * test checks the view field by field. The page tests go through render(), which puts the output
 * through the template oracle before they search it for fragments.
 */
#include "src/handlers/pages/home_page.hpp"

#include <gtest/gtest.h>

#include "tests/unit/books_answers.hpp"
#include "tests/unit/template_oracle.hpp"

namespace viewer {
namespace {

using nlohmann::json;

bool has(const std::string& page, std::string_view text) {
  return page.find(text) != std::string::npos;
}

// page.error() is evaluated only when the check fails. The test then goes on with an empty page,
// so its searches for expected text fail as well.
std::string render(const HomeView& view) {
  auto page = oracle::same_as_library("home", view, render_home_page(view));
  EXPECT_TRUE(page) << page.error();
  return page.value_or("");
}

// A count is taken only from a non-negative JSON integer: 2.5, -1, "3" and even 3.0 all become 0.
// An entry of the wrong kind is kept rather than dropped, so the row containing the bare 7 still
// yields five libraries, that one with empty names. The last row holds the largest 64-bit unsigned
// value, which a detour through a double or a signed integer would change.
TEST(BuildHomeView, ReadsLibrariesWithStrictCounts) {
  struct Case {
    const char* result;
    // Name, display name and book count, in that order.
    std::vector<std::tuple<std::string, std::string, std::uint64_t>> libraries;
    std::uint64_t total;
  };
  const Case cases[] = {
      {"null", {}, 0},
      {"[]", {}, 0},
      {R"({"libraries": {}})", {}, 0},
      {R"({"libraries": []})", {}, 0},
      {R"({"other": [1]})", {}, 0},
      {R"({"libraries": [{"name": "a", "displayName": "A", "bookCount": 3},
                         {"name": "b", "displayName": "B", "bookCount": 0},
                         {"name": "c", "displayName": "C", "bookCount": 4}]})",
       {{"a", "A", 3}, {"b", "B", 0}, {"c", "C", 4}},
       7},
      {R"({"libraries": [{"name": "x", "bookCount": 2.5}, {"bookCount": -1},
                         {"displayName": "D", "bookCount": "3"}, 7, {"bookCount": 3.0}]})",
       {{"x", "", 0}, {"", "", 0}, {"", "D", 0}, {"", "", 0}, {"", "", 0}},
       0},
      {R"({"libraries": [{"name": "x", "bookCount": 18446744073709551615}]})",
       {{"x", "", 18446744073709551615u}},
       18446744073709551615u},
  };
  for (const auto& c : cases) {
    auto view = build_home_view(test::node_of(json::parse(c.result)));
    // ASSERT rather than EXPECT, because the loop below indexes view.libraries by the expected
    // size and would read past the end of a shorter list.
    ASSERT_EQ(view.libraries.size(), c.libraries.size()) << c.result;
    for (std::size_t i = 0; i < c.libraries.size(); ++i) {
      // The cases' names need no encoding.
      EXPECT_EQ(view.libraries[i].name_url, std::get<0>(c.libraries[i])) << c.result;
      EXPECT_EQ(view.libraries[i].display_name, std::get<1>(c.libraries[i])) << c.result;
      EXPECT_EQ(view.libraries[i].book_count, std::to_string(std::get<2>(c.libraries[i])))
          << c.result;
    }
    EXPECT_EQ(view.total_books, std::to_string(c.total)) << c.result;
    EXPECT_EQ(view.library_count, std::to_string(c.libraries.size())) << c.result;
    EXPECT_EQ(view.has_libraries, !c.libraries.empty()) << c.result;
  }
}

// Neither case nor surrounding space is normalised: "Coding" and "coding " get the same fallback
// icon as an empty name.
TEST(LibraryIcon, ComparesTheWholeNameExactly) {
  EXPECT_EQ(library_icon("coding"), "bi bi-code-slash");
  EXPECT_EQ(library_icon("Coding"), "bi bi-journal-richtext");
  EXPECT_EQ(library_icon("safrel"), "bi bi-cpu");
  EXPECT_EQ(library_icon("pelmora"), "bi bi-globe-americas");
  EXPECT_EQ(library_icon("bintra"), "bi bi-diagram-3");
  EXPECT_EQ(library_icon("literature"), "bi bi-book");
  EXPECT_EQ(library_icon("coding "), "bi bi-journal-richtext");
  EXPECT_EQ(library_icon(""), "bi bi-journal-richtext");
}

TEST(RenderHomePage, EmptyStateTellsHowToGetContent) {
  // A default-constructed json is null, so this is the page for an answer without any data.
  auto page = render(build_home_view(test::node_of(json())));
  EXPECT_TRUE(has(page, "<title>The Knowledge World — Arko Books</title>"));
  EXPECT_TRUE(has(page, "No libraries loaded"));
  EXPECT_TRUE(has(page, "Get started quickly with the demo library:"));
  EXPECT_TRUE(has(page, "<code>make demo</code>"));
  EXPECT_TRUE(has(page, "Or <a href=\"/import\">import a collection</a> via the web UI."));
  EXPECT_FALSE(has(page, "class=\"world-stats\""));
  EXPECT_FALSE(has(page, "class=\"card library-card"));
}

// Seven libraries are one more than the themes, so the last one shows the wrap: index 6 gives 6 %
// 6 = 0, the theme of the first card.
TEST(RenderHomePage, CardsRunThroughSixThemesInListOrder) {
  json libraries = json::array();
  for (int i = 0; i < 7; ++i) {
    // nlohmann::json turns a braced list into an object when every element is a pair starting with
    // a string, so this appends one object with three keys.
    libraries.push_back(
        {{"name", "lib" + std::to_string(i)}, {"displayName", "L"}, {"bookCount", 1}});
  }
  auto page = render(build_home_view(test::node_of(json{{"libraries", libraries}})));
  std::size_t at = 0;
  for (int i = 0; i < 7; ++i) {
    // Searching from just past the previous link makes the order count: a link that came too early
    // in the page would not be found.
    auto link = page.find("<a href=\"/library/lib" + std::to_string(i) + "\"", at);
    ASSERT_NE(link, std::string::npos) << i;
    auto card = page.find("card library-card lib-theme-" + std::to_string(i % 6) + "\"", link);
    // The card must lie inside its own link, before the next closing tag. A missing card gives
    // npos, the largest value, and fails this comparison too.
    EXPECT_LT(card, page.find("</a>", link)) << i;
    at = link + 1;
  }
  EXPECT_TRUE(has(page, "<p class=\"world-stats\">7 libraries &middot; 7 books</p>"));
  EXPECT_FALSE(has(page, "No libraries loaded"));
}

// The two texts take different routes. The name becomes one path segment, so its slash is encoded
// as well: `a&b/c #1` gives `a%26b%2Fc%20%231`. The display name is HTML-escaped instead. The name
// matches no known library, hence the fallback icon.
TEST(RenderHomePage, OneLibraryKeepsThePluralAndEscapesItsTexts) {
  auto page = render(build_home_view(test::node_of(json::parse(
      R"({"libraries": [{"name": "a&b/c #1", "displayName": "<b>\"Q\" & 'A'</b>", "bookCount": 1}]})"))));
  EXPECT_TRUE(has(page, "1 libraries &middot; 1 books"));
  EXPECT_TRUE(has(page, "<div class=\"library-stats mt-1\">1 books</div>"));
  EXPECT_TRUE(has(page, "<a href=\"/library/a%26b%2Fc%20%231\" class=\"text-decoration-none\">"));
  EXPECT_TRUE(has(
      page,
      "<div class=\"library-name\">&lt;b&gt;&quot;Q&quot; &amp; &#x27;A&#x27;&lt;/b&gt;</div>"));
  EXPECT_TRUE(has(page, "<i class=\"bi bi-journal-richtext\"></i>"));
  EXPECT_TRUE(has(page, "Enter library"));
}

// An entry without a name is still shown and linked, and its absent bookCount reads as 0.
TEST(RenderHomePage, NamelessLibraryLinksToTheBareLibraryPath) {
  auto page = render(
      build_home_view(test::node_of(json::parse(R"({"libraries": [{"displayName": "X"}]})"))));
  EXPECT_TRUE(has(page, "<a href=\"/library/\" class=\"text-decoration-none\">"));
  EXPECT_TRUE(has(page, "0 books"));
}

}  // namespace
}  // namespace viewer
