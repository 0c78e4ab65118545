#pragma once
// The Mustache library as the oracle of the template component: a record turned
// into the library's data through its fields, and rendered from the same text.

#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <kainjow/mustache.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/page_templates.hpp"
#include "src/handlers/templating/template_set.hpp"

namespace viewer::oracle {

inline kainjow::mustache::data library_data(templating::RecordRef record) {
  kainjow::mustache::data out = kainjow::mustache::object{};
  for (const auto& field : record.fields().fields) {
    const std::string name(field.name);
    if (const auto* text = std::get_if<templating::TextField>(&field.read)) {
      out.set(name, std::string(text->text(record)));
    } else if (const auto* flag = std::get_if<templating::FlagField>(&field.read)) {
      out.set(name, flag->flag(record));
    } else if (const auto* list = std::get_if<templating::ListField>(&field.read)) {
      kainjow::mustache::list items;
      for (std::size_t i = 0; i < list->count(record); ++i)
        items.push_back(library_data(list->item(record, i)));
      out.set(name, items);
    }
  }
  return out;
}

inline std::string library_rendering(const std::string& text, const kainjow::mustache::data& data) {
  kainjow::mustache::mustache page(text);
  page.set_custom_escape([](const std::string& s) { return html_escape(s); });
  return page.render(data);
}

// The embedded page `name` rendered from the record by the library.
template <templating::Described R>
std::string render_page_with_library(std::string_view name, const R& record) {
  static const auto pages = templating::expand_pages(embedded_templates());
  if (!pages) return "expansion failed: " + pages.error();
  for (const auto& page : *pages) {
    if (page.name == name)
      return library_rendering(page.text, library_data(templating::RecordRef(record)));
  }
  return "no page " + std::string(name);
}

// Hands back the server's rendering of a page after checking that the library renders
// the same bytes from the same record; the page tests render through it, so every
// view they build is also a case of the differential test.
template <templating::Described R>
std::expected<std::string, std::string> same_as_library(
    std::string_view page, const R& record, std::expected<std::string, std::string> rendered) {
  if (!rendered) return rendered;
  auto expected = render_page_with_library(page, record);
  auto [ours, theirs] = std::ranges::mismatch(*rendered, expected);
  if (ours != rendered->end() || theirs != expected.end()) {
    auto at = static_cast<std::size_t>(ours - rendered->begin());
    auto from = at < 40 ? 0 : at - 40;
    ADD_FAILURE() << "page " << page << " differs from the library's at byte " << at
                  << "\n ours:    " << rendered->substr(from, 100)
                  << "\n library: " << expected.substr(from, 100);
  }
  return rendered;
}

}  // namespace viewer::oracle
