#pragma once
// The embedded page templates, each bound to the record its page builds: one record
// per page and per list item, owning its texts ready to write (links encoded,
// numbers in decimal) and described with BOOST_DESCRIBE_STRUCT beside its page.

#include <boost/describe/class.hpp>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "src/handlers/templating/template_set.hpp"

namespace viewer {

// The embedded pages, each bound to its record; loaded on first use (thread-safe).
const std::expected<templating::TemplateSet, std::string>& page_templates();

// Renders an embedded page; a template that failed to load is a render error.
template <templating::Described R>
std::expected<std::string, std::string> render_page(std::string_view name, const R& record) {
  const auto& templates = page_templates();
  if (!templates) return std::unexpected(templates.error());
  return templates->render(name, record);
}

// n + 1 in decimal, also for the largest n (pages are numbered from 0, shown from 1).
std::string decimal_plus_one(std::uint64_t n);

}  // namespace viewer
