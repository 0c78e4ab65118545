#include "src/handlers/pages/import_page.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
  EXPECT_EQ(build_namespace_options(result), (Options{{"a", "A"}, {"b", "B"}}));
}

TEST(NamespaceOptions, MembersThatAreMissingOrNotTextAreEmpty) {
  auto result = json::parse(R"({"libraries": [
      {"name": "only_name"},
      {"displayName": "Only display"},
      {"name": 7, "displayName": null},
      "not an object",
      {"name": "<b>&'\"", "displayName": "Bücher 📚"}]})");
  EXPECT_EQ(build_namespace_options(result), (Options{{"only_name", ""},
                                                      {"", "Only display"},
                                                      {"", ""},
                                                      {"", ""},
                                                      {"<b>&'\"", "Bücher 📚"}}));
}

TEST(NamespaceOptions, AnyOtherAnswerGivesNone) {
  const std::vector<viewer::BooksRpcResult> answers = {
      std::unexpected(std::string("Connection failed: No such file or directory")),
      json(nullptr),
      json::parse(R"([{"name": "a"}])"),
      json::parse(R"({"libraries": {"name": "a"}})"),
      json::parse(R"({"items": [{"name": "a"}]})"),
      json::parse(R"({"libraries": []})"),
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
