/*
 * Checks how the answer to a library listing becomes the options of the import page, how the
 * library index target is built from a query string, and what the page then shows. The first group
 * of tests calls build_namespace_options and library_index_target directly. The second passes
 * option lists to render, which hands the view and the finished page to the oracle helper and
 * returns the HTML. library_choice and new_namespace_hidden cut that HTML down to the parts under
 * test.
 */
#include "src/handlers/pages/import_page.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/unit/books_answers.hpp"
#include "tests/unit/template_oracle.hpp"

namespace {

using nlohmann::json;
using viewer::build_namespace_options;
using viewer::library_index_target;
using viewer::NamespaceOption;
using Options = std::vector<NamespaceOption>;

TEST(NamespaceOptions, KeepTheOrderOfTheLibrariesArray) {
  auto result = json::parse(R"({"libraries": [
      {"name": "a", "displayName": "A", "bookCount": 3},
      {"name": "b", "displayName": "B"}]})");
  EXPECT_EQ(build_namespace_options(viewer::test::answer_with(result)),
            (Options{{"a", "A"}, {"b", "B"}}));
}

// Every array element gives one option, even one that is not an object, so five elements give five
// options. A number or null counts as missing text. Markup characters stay raw here because
// escaping belongs to rendering.
TEST(NamespaceOptions, MembersThatAreMissingOrNotTextAreEmpty) {
  auto result = json::parse(R"({"libraries": [
      {"name": "only_name"},
      {"displayName": "Only display"},
      {"name": 7, "displayName": null},
      "not an object",
      {"name": "<b>&'\"", "displayName": "Bücher 📚"}]})");
  EXPECT_EQ(
      build_namespace_options(viewer::test::answer_with(result)),
      (Options{
          {"only_name", ""}, {"", "Only display"}, {"", ""}, {"", ""}, {"<b>&'\"", "Bücher 📚"}}));
}

// An error, a result of the wrong shape and an empty array all end in the same empty list, so the
// caller cannot tell them apart by the options.
TEST(NamespaceOptions, AnyOtherAnswerGivesNone) {
  using viewer::test::answer_with;
  const viewer::BooksRpcResult answers[] = {
      std::unexpected(std::string("Connection failed: No such file or directory")),
      answer_with(json(nullptr)),
      answer_with(json::parse(R"([{"name": "a"}])")),
      answer_with(json::parse(R"({"libraries": {"name": "a"}})")),
      answer_with(json::parse(R"({"items": [{"name": "a"}]})")),
      answer_with(json::parse(R"({"libraries": []})")),
  };
  for (const auto& answer : answers) EXPECT_TRUE(build_namespace_options(answer).empty());
}

TEST(LibraryIndexTarget, KeepsTheQueryStringByteForByte) {
  struct Case {
    std::optional<std::string_view> query;
    std::string target;
  };
  const Case cases[] = {
      {std::nullopt, "/search"},
      {"", "/search"},
      {"q=a%20b&ns=x", "/search?q=a%20b&ns=x"},
      {"q=a+b&&q=c&=", "/search?q=a+b&&q=c&="},
      {"?", "/search??"},
      {"q=%zz%", "/search?q=%zz%"},
  };
  for (const auto& c : cases) EXPECT_EQ(library_index_target(c.query), c.target);
}

}  // namespace

namespace {

using viewer::render_import_page;

std::string render(const Options& options) {
  auto page = viewer::oracle::same_as_library("import", viewer::import_page_view(options),
                                              render_import_page(options));
  // EXPECT is needed because a fatal ASSERT cannot be used in a function that returns a value. The
  // error is read only when the check fails, and the test then goes on with an empty page.
  EXPECT_TRUE(page.has_value()) << page.error();
  return page.value_or("");
}

// The <select> of the library choice, from its opening tag to its end.
std::string library_choice(const std::string& page) {
  // When no opening tag exists, start is npos and the second search finds nothing either, so the
  // result is empty. The closing tag is left out.
  auto start = page.find("<select");
  auto end = page.find("</select>", start);
  return start == std::string::npos || end == std::string::npos ? ""
                                                                : page.substr(start, end - start);
}

bool new_namespace_hidden(const std::string& page) {
  // The style is looked for only within 60 characters from the id, so a hidden element further
  // down does not count.
  auto start = page.find("id=\"new-namespace-group\"");
  return start != std::string::npos &&
         page.substr(start, 60).find("display: none") != std::string::npos;
}

TEST(ImportPage, ListsTheLibrariesThenTheNewOption) {
  auto page = render({{"a", "A"}, {"b", "B"}});
  auto choice = library_choice(page);
  auto a = choice.find("<option value=\"a\">A</option>");
  auto b = choice.find("<option value=\"b\">B</option>");
  auto fresh = choice.find("<option value=\"_new\">+ New namespace...</option>");
  // These must stop the test, since npos is the largest position and would make the order checks
  // below meaningless.
  ASSERT_NE(a, std::string::npos) << choice;
  ASSERT_NE(b, std::string::npos) << choice;
  ASSERT_NE(fresh, std::string::npos) << choice;
  EXPECT_LT(a, b);
  EXPECT_LT(b, fresh);
  EXPECT_EQ(choice.find("selected"), std::string::npos);  // the first option is chosen
  EXPECT_TRUE(new_namespace_hidden(page));
  EXPECT_NE(page.find("<title>Import - Arko Books</title>"), std::string::npos);
}

TEST(ImportPage, EscapesNamesAndDisplayNames) {
  auto choice =
      library_choice(render({{"<x>&\"'", "<b>Bücher</b> & 'more' 📚"}, {"only_name", ""}}));
  EXPECT_NE(choice.find("<option value=\"&lt;x&gt;&amp;&quot;&#x27;\">"
                        "&lt;b&gt;Bücher&lt;/b&gt; &amp; &#x27;more&#x27; 📚</option>"),
            std::string::npos)
      << choice;
  // An empty display name stays an empty label; the name does not stand in for it.
  EXPECT_NE(choice.find("<option value=\"only_name\"></option>"), std::string::npos) << choice;
}

TEST(ImportPage, WithoutLibrariesOnlyTheNewOptionAndItsFieldShows) {
  auto page = render({});
  auto choice = library_choice(page);
  // The new option has to sit at the very first option tag, and a search from one character later
  // must find no other.
  auto first = choice.find("<option");
  EXPECT_EQ(choice.find("<option value=\"_new\">+ New namespace...</option>"), first) << choice;
  EXPECT_EQ(choice.find("<option", first + 1), std::string::npos) << choice;
  EXPECT_FALSE(new_namespace_hidden(page));
}

}  // namespace
