// Loading: a page's blocks put into the layout, fragments put in, each page
// compiled against its record type.

#include <algorithm>
#include <map>
#include <optional>

#include "src/handlers/templating/template_names.hpp"
#include "src/handlers/templating/template_set.hpp"

namespace viewer::templating {

namespace {

constexpr std::string_view base_name = "base";
constexpr int max_include_depth = 8;

using Blocks = std::map<std::string, std::string, std::less<>>;

// A block tag is a line holding only "{{$name}}" or "{{/name}}" with a lower-case name.
std::optional<std::string_view> block_tag(std::string_view line, char sigil) {
  if (line.size() <= 5 || !line.starts_with("{{") || line[2] != sigil || !line.ends_with("}}"))
    return std::nullopt;
  auto name = line.substr(3, line.size() - 5);
  return is_block_name(name) ? std::optional(name) : std::nullopt;
}

std::expected<Blocks, std::string> split_blocks(std::string_view text) {
  Blocks blocks;
  std::string* current = nullptr;
  std::string_view open;
  while (!text.empty()) {
    auto newline = text.find('\n');
    auto line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (current == nullptr) {
      if (auto name = block_tag(line, '$')) {
        if (blocks.contains(*name))
          return std::unexpected("block " + std::string(*name) + " twice");
        current = &blocks[std::string(*name)];
        open = *name;
      }
    } else if (auto name = block_tag(line, '/'); name && *name == open) {
      current = nullptr;
    } else {
      current->append(line);
      current->push_back('\n');
    }
  }
  if (current != nullptr) return std::unexpected("unclosed block " + std::string(open));
  for (auto& [name, block] : blocks) block = std::string(arko::text::trim_end(block, " \t\r\n"));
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
    auto name = arko::text::trim(text.substr(open + 3, close - open - 3), " ");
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

}  // namespace

std::expected<std::vector<ExpandedPage>, std::string> expand_pages(
    std::span<const EmbeddedTemplate> files) {
  const auto* base = find_file(files, base_name);
  if (base == nullptr) return std::unexpected("no base layout");
  std::vector<ExpandedPage> pages;
  for (const auto& file : files) {
    if (file.name == base_name || file.name.starts_with('_')) continue;
    auto fail = [&](const std::string& why) {
      return std::unexpected("template " + std::string(file.name) + ": " + why);
    };
    auto blocks = split_blocks(file.text);
    if (!blocks) return fail(blocks.error());
    if (!blocks->contains("title") || !blocks->contains("content"))
      return fail("needs title and content");
    auto whole = expand(base->text, *blocks, files, 0);
    if (!whole) return fail(whole.error());
    pages.push_back({std::string(file.name), std::move(*whole)});
  }
  return pages;
}

std::expected<TemplateSet, std::string> TemplateSet::load(std::span<const EmbeddedTemplate> files,
                                                          std::span<const PageBinding> pages) {
  auto expanded = expand_pages(files);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  TemplateSet set;
  for (auto& page : *expanded) {
    auto binding = std::ranges::find(pages, page.name, &PageBinding::name);
    if (binding == pages.end())
      return std::unexpected("template " + page.name + ": no record type to render");
    auto compiled = CompiledPage::compile(page.text, binding->record);
    if (!compiled) return std::unexpected("template " + page.name + ": " + compiled.error());
    set.pages_.emplace_back(std::move(page.name), std::move(*compiled));
  }
  for (const auto& binding : pages) {
    if (set.find(binding.name) == nullptr)
      return std::unexpected("no template named " + std::string(binding.name));
  }
  return set;
}

const CompiledPage* TemplateSet::find(std::string_view name) const {
  for (const auto& [page_name, page] : pages_)
    if (page_name == name) return &page;
  return nullptr;
}

}  // namespace viewer::templating
