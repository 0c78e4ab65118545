#include "src/handlers/pages/templates.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <tuple>

#include "src/handlers/pages/escaping.hpp"

namespace viewer {

namespace {

constexpr std::string_view base_name = "base";
constexpr int max_include_depth = 8;

using Blocks = std::map<std::string, std::string, std::less<>>;

std::string trim_trailing(std::string_view text) {
  auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// A marker is a line holding only "{{!name}}" with a lower-case name.
std::optional<std::string_view> block_marker(std::string_view line) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!line.starts_with("{{!") || !line.ends_with("}}") || line.size() <= 5) return std::nullopt;
  auto name = line.substr(3, line.size() - 5);
  bool plain = std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  return plain ? std::optional(name) : std::nullopt;
}

// Text before the first marker is the file's own comment and is dropped.
Blocks split_blocks(std::string_view text) {
  Blocks blocks;
  std::string* current = nullptr;
  while (!text.empty()) {
    auto newline = text.find('\n');
    auto line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (auto name = block_marker(line)) {
      current = &blocks[std::string(*name)];
    } else if (current != nullptr) {
      current->append(line);
      current->push_back('\n');
    }
  }
  for (auto& [name, block] : blocks) block = trim_trailing(block);
  return blocks;
}

const EmbeddedTemplate* find_file(std::span<const EmbeddedTemplate> files, std::string_view name) {
  auto it = std::ranges::find(files, name, &EmbeddedTemplate::name);
  return it == files.end() ? nullptr : &*it;
}

// Replaces each {{> name}} by the page's block of that name or by the fragment file.
std::expected<std::string, std::string> expand(std::string_view text, const Blocks& blocks,
                                               std::span<const EmbeddedTemplate> files, int depth) {
  if (depth > max_include_depth) return std::unexpected("includes nested too deeply");
  std::string out;
  out.reserve(text.size());
  for (;;) {
    auto open = text.find("{{>");
    if (open == std::string_view::npos) break;
    auto close = text.find("}}", open);
    if (close == std::string_view::npos) return std::unexpected("unclosed include");
    out.append(text.substr(0, open));
    auto name = text.substr(open + 3, close - open - 3);
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    text.remove_prefix(close + 2);
    if (auto block = blocks.find(name); block != blocks.end()) {
      auto expanded = expand(block->second, {}, files, depth + 1);
      if (!expanded) return expanded;
      out += *expanded;
    } else if (const auto* file = find_file(files, name)) {
      auto expanded = expand(file->text, {}, files, depth + 1);
      if (!expanded) return expanded;
      out += *expanded;
    } else if (name != "style" && name != "script") {
      return std::unexpected("no block or template named " + std::string(name));
    }
  }
  out.append(text);
  return out;
}

std::string escape_for_template(const std::string& text) { return html_escape(text); }

std::atomic<unsigned long> next_set_id{1};

// A template object's render records a failure in the object itself, and a
// failed object renders nothing afterwards; so each thread renders its own copy
// of the shared parsed page, and a copy that failed is dropped.
struct CopyKey {
  unsigned long set;
  const kainjow::mustache::mustache* page;
  bool operator<(const CopyKey& other) const {
    return std::tie(set, page) < std::tie(other.set, other.page);
  }
};

}  // namespace

std::expected<TemplateSet, std::string> TemplateSet::load(std::span<const EmbeddedTemplate> files) {
  const auto* base = find_file(files, base_name);
  if (base == nullptr) return std::unexpected("no base layout");
  TemplateSet set;
  set.id_ = next_set_id.fetch_add(1);
  for (const auto& file : files) {
    if (file.name == base_name || file.name.starts_with('_')) continue;
    auto blocks = split_blocks(file.text);
    if (!blocks.contains("title") || !blocks.contains("content"))
      return std::unexpected("template " + std::string(file.name) + ": needs title and content");
    auto whole = expand(base->text, blocks, files, 0);
    if (!whole) return std::unexpected("template " + std::string(file.name) + ": " + whole.error());
    auto parsed = std::make_shared<kainjow::mustache::mustache>(*whole);
    if (!parsed->is_valid())
      return std::unexpected("template " + std::string(file.name) + ": " + parsed->error_message());
    parsed->set_custom_escape(escape_for_template);
    set.pages_.push_back({std::string(file.name), std::move(parsed)});
  }
  return set;
}

std::expected<std::string, std::string> TemplateSet::render(std::string_view name,
                                                            const TemplateData& data,
                                                            std::size_t reserve) const {
  auto page = std::ranges::find(pages_, name, &Page::name);
  if (page == pages_.end()) return std::unexpected("no template named " + std::string(name));

  thread_local std::map<CopyKey, std::unique_ptr<kainjow::mustache::mustache>> copies;
  auto& copy = copies[CopyKey{id_, page->parsed.get()}];
  if (!copy) copy = std::make_unique<kainjow::mustache::mustache>(*page->parsed);

  std::string out;
  out.reserve(reserve);
  copy->render(data, [&out](const std::string& text) { out += text; });
  if (!copy->is_valid()) {
    std::string error = copy->error_message();
    copy.reset();
    return std::unexpected(std::move(error));
  }
  return out;
}

std::vector<std::string> TemplateSet::page_names() const {
  std::vector<std::string> names;
  for (const auto& page : pages_) names.push_back(page.name);
  return names;
}

const std::expected<TemplateSet, std::string>& page_templates() {
  static const auto templates = TemplateSet::load(embedded_templates());
  return templates;
}

std::expected<std::string, std::string> render_page(std::string_view name, const TemplateData& data,
                                                    std::size_t reserve) {
  const auto& templates = page_templates();
  if (!templates) return std::unexpected(templates.error());
  return templates->render(name, data, reserve);
}

std::string decimal_plus_one(std::uint64_t n) {
  if (n == UINT64_MAX) return "18446744073709551616";
  return std::to_string(n + 1);
}

TemplateData template_object(
    std::initializer_list<std::pair<const std::string, TemplateData>> members) {
  return TemplateData(kainjow::mustache::object(members));
}

}  // namespace viewer
