#pragma once
// The page templates: HTML files under templates/, compiled into the program and
// rendered with Mustache. A page file holds its blocks ({{!title}}, {{!style}},
// {{!content}}, {{!script}}, each marker on a line of its own); at load time they
// are put into the base layout's {{> title}} ... slots, and any other {{> name}}
// is replaced by the template `name` (a fragment, file name starting with "_"), so
// each page is parsed once as one whole document.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <kainjow/mustache.hpp>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// Defined by the source generated from templates/*.html.
struct EmbeddedTemplate {
  std::string_view name;  // the file name without ".html"
  std::string_view text;
};
std::span<const EmbeddedTemplate> embedded_templates();

using TemplateData = kainjow::mustache::data;
using TemplateList = kainjow::mustache::list;

// A set of parsed pages; immutable once loaded and safe to share between threads.
class TemplateSet {
 public:
  static std::expected<TemplateSet, std::string> load(std::span<const EmbeddedTemplate> files);

  // Renders page `name` into one buffer reserved at `reserve` bytes, or yields the
  // renderer's error message.
  std::expected<std::string, std::string> render(std::string_view name, const TemplateData& data,
                                                 std::size_t reserve) const;

  std::vector<std::string> page_names() const;

  // The page's whole text, the blocks and fragments put in: what the Mustache
  // library would parse (for comparing renderings in tests).
  const std::string* page_text(std::string_view name) const;

  // One step of a compiled page (see templates.cpp).
  struct Node;

 private:
  struct Page {
    std::string name;
    std::string text;
    std::shared_ptr<const std::vector<Node>> nodes;
  };
  std::vector<Page> pages_;
};

// The embedded templates, loaded on first use (thread-safe).
const std::expected<TemplateSet, std::string>& page_templates();

// Renders an embedded page; a template that failed to load is a render error.
std::expected<std::string, std::string> render_page(std::string_view name, const TemplateData& data,
                                                    std::size_t reserve);

// n + 1 in decimal, also for the largest n (pages are numbered from 0, shown from 1).
std::string decimal_plus_one(std::uint64_t n);

// Builds an object of template values: {{"key", value}, ...}.
TemplateData template_object(
    std::initializer_list<std::pair<const std::string, TemplateData>> members);

}  // namespace viewer
