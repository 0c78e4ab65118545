// The compiled pages render exactly what the Mustache library renders from the same
// text: every embedded page, with data that takes each section every way.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/templates.hpp"

namespace viewer {
namespace {

using kainjow::mustache::data;
using kainjow::mustache::list;
using kainjow::mustache::object;

struct Names {
  std::set<std::string> variables;
  std::set<std::string> sections;
};

Names names_in(std::string_view text) {
  Names names;
  for (auto open = text.find("{{"); open != std::string_view::npos;
       open = text.find("{{", open + 2)) {
    auto close = text.find("}}", open);
    std::string_view tag = text.substr(open + 2, close - open - 2);
    if (tag.starts_with('{')) tag.remove_prefix(1);
    char sigil = tag.empty() ? '\0' : tag.front();
    if (sigil == '!' || sigil == '/') continue;
    bool section = sigil == '#' || sigil == '^';
    if (section || sigil == '&') tag.remove_prefix(1);
    while (tag.starts_with(' ')) tag.remove_prefix(1);
    while (tag.ends_with(' ')) tag.remove_suffix(1);
    if (tag == ".") continue;
    (section ? names.sections : names.variables).emplace(tag);
  }
  return names;
}

enum class Sections { lists, empty_lists, false_values, true_values, missing };

// Values with markup characters, different in each list item; `depth` bounds the
// nesting of lists in lists.
data values(const Names& names, Sections sections, const std::string& tag, int depth) {
  data out = object{};
  for (const auto& name : names.variables) out.set(name, "<" + name + tag + " & \"'>\n x");
  for (const auto& name : names.sections) {
    switch (sections) {
      case Sections::lists: {
        if (depth == 0) {
          out.set(name, data(data::type::bool_true));
          break;
        }
        list items;
        for (int i = 0; i < 2; ++i)
          items.push_back(values(names, sections, tag + std::to_string(i), depth - 1));
        out.set(name, items);
        break;
      }
      case Sections::empty_lists:
        out.set(name, list{});
        break;
      case Sections::false_values:
        out.set(name, data(data::type::bool_false));
        break;
      case Sections::true_values:
        out.set(name, data(data::type::bool_true));
        break;
      case Sections::missing:
        break;
    }
  }
  return out;
}

std::string library_rendering(const std::string& text, const data& value) {
  kainjow::mustache::mustache page(text);
  page.set_custom_escape([](const std::string& s) { return html_escape(s); });
  return page.render(value);
}

TEST(TemplateRendering, EveryPageRendersAsTheMustacheLibraryDoes) {
  const auto& templates = page_templates();
  ASSERT_TRUE(templates) << templates.error();
  const std::pair<const char*, Sections> cases[] = {
      {"lists", Sections::lists},
      {"empty lists", Sections::empty_lists},
      {"false values", Sections::false_values},
      {"true values", Sections::true_values},
      {"missing values", Sections::missing},
  };
  for (const auto& page : templates->page_names()) {
    const std::string& text = *templates->page_text(page);
    Names names = names_in(text);
    for (const auto& [what, sections] : cases) {
      SCOPED_TRACE(page + ", " + what);
      data value = values(names, sections, "", 2);
      auto rendered = templates->render(page, value, 0);
      ASSERT_TRUE(rendered) << rendered.error();
      EXPECT_EQ(*rendered, library_rendering(text, value));
    }
  }
}

// The line rules of the library, one case each: a line on which a section was
// rendered and that holds only blanks is dropped, the last line too.
TEST(TemplateRendering, LinesFollowTheLibrarysRules) {
  const char* texts[] = {
      "a\n  {{#on}}\n  x\n  {{/on}}\nb",
      "a\n  {{#off}}\n  x\n  {{/off}}\nb",
      "{{#items}}\n- {{.}}\n{{/items}}\n",
      "{{^items}}none{{/items}} \t\n{{#items}} {{/items}}",
      "  {{! note }}  \n{{#on}}  {{/on}}",
      "{{{raw}}} {{&raw}} {{ raw }}\n{{#empty}}\n{{/empty}}\nend\n",
  };
  data value = object{{"on", data(data::type::bool_true)},
                      {"off", data(data::type::bool_false)},
                      {"items", list{data("1"), data("<2>")}},
                      {"empty", list{}},
                      {"raw", "<b>&</b>"}};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string base = "{{> title}}{{> content}}";
    const std::string page = std::string("{{!title}}\nt\n{{!content}}\n") + text;
    const EmbeddedTemplate files[] = {{"base", base}, {"page", page}};
    auto set = TemplateSet::load(files);
    ASSERT_TRUE(set) << set.error();
    auto rendered = set->render("page", value, 0);
    ASSERT_TRUE(rendered) << rendered.error();
    EXPECT_EQ(*rendered, library_rendering(*set->page_text("page"), value));
  }
}

}  // namespace
}  // namespace viewer
