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
// The layout is depth 0, so eight nested includes pass and a ninth is refused. This also ends a
// fragment that includes itself.
constexpr int max_include_depth = 8;

using Blocks = std::map<std::string, std::string, std::less<>>;

std::string trim_trailing(std::string_view text) {
  auto end = text.find_last_not_of(" \t\r\n");
  // A text of blanks alone has no last character to keep and becomes empty.
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// A marker is a line holding only "{{!name}}" with a lower-case name.
std::optional<std::string_view> block_marker(std::string_view line) {
  // Lets files with CRLF line ends use markers too.
  if (line.ends_with('\r')) line.remove_suffix(1);
  // "{{!}}" is exactly five characters long and has no name, so it is not a marker.
  if (!line.starts_with("{{!") || !line.ends_with("}}") || line.size() <= 5) return std::nullopt;
  auto name = line.substr(3, line.size() - 5);
  bool plain = std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  return plain ? std::optional(name) : std::nullopt;
}

// Text before the first marker is the file's own comment and is dropped.
Blocks split_blocks(std::string_view text) {
  Blocks blocks;
  // Points into the map, which stays valid while further blocks are added because std::map does
  // not move its elements.
  std::string* current = nullptr;
  while (!text.empty()) {
    auto newline = text.find('\n');
    auto line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (auto name = block_marker(line)) {
      // A marker that comes again finds the existing block, so the later lines are appended to it.
      current = &blocks[std::string(*name)];
    } else if (current != nullptr) {
      current->append(line);
      current->push_back('\n');
    }
  }
  // Takes off the line break added after the last line, so a block can stand inside a line of the
  // layout.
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
    // When the name is all blanks, find_first_not_of gives npos; the minimum then removes
    // everything instead of running past the end.
    name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    text.remove_prefix(close + 2);
    // The page's own block wins over a file of the same name.
    if (auto block = blocks.find(name); block != blocks.end()) {
      // Nested text is expanded without the page's blocks, so includes inside a block or fragment
      // can name only files.
      auto expanded = expand(block->second, {}, files, depth + 1);
      if (!expanded) return expanded;
      out += *expanded;
    } else if (const auto* file = find_file(files, name)) {
      auto expanded = expand(file->text, {}, files, depth + 1);
      if (!expanded) return expanded;
      // "style" and "script" are optional blocks: when neither a block nor a file provides them,
      // the include vanishes. Other unknown names are errors.
      out += *expanded;
    } else if (name != "style" && name != "script") {
      return std::unexpected("no block or template named " + std::string(name));
    }
  }
  out.append(text);
  return out;
}

std::string escape_for_template(const std::string& text) {
  return html_escape(text);
}

}  // namespace

// Pages are compiled once into a flat list of steps and rendered by the loop below,
// with the Mustache library's own rules for the subset the templates use: variables
// (escaped or not), sections over lists or values, inverted sections and comments.
// The library itself parses every run of blanks as a separate piece and buffers
// each output line, which made a page cost most of a request; it still renders
// data that holds lambdas, which only it knows.
struct TemplateSet::Node {
  enum class Kind { text, newline, variable, raw_variable, section, inverted };
  Kind kind;
  std::string text;               // the literal text, or the name as written
  std::vector<std::string> path;  // the name split at dots; empty for "."
  std::size_t end = 0;            // sections: the index after their closing tag
};

namespace {

using Node = TemplateSet::Node;
using Data = kainjow::mustache::data;

std::string_view trim_blanks(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

Node named(Node::Kind kind, std::string_view name) {
  Node node{kind, std::string(name), {}, 0};
  // "a.b" gives the path "a", "b", while "." keeps an empty path, which Renderer::find reads as
  // the current scope.
  if (name != ".") {
    for (;;) {
      auto dot = name.find('.');
      node.path.emplace_back(name.substr(0, dot));
      if (dot == std::string_view::npos) break;
      name.remove_prefix(dot + 1);
    }
  }
  return node;
}

// Line breaks become nodes of their own because Renderer decides at each one whether to keep the
// line. "a\n\nb" gives text, newline, newline, text; empty pieces get no node.
void add_text(std::vector<Node>& nodes, std::string_view text) {
  for (;;) {
    auto newline = text.find('\n');
    if (!text.substr(0, newline).empty())
      nodes.push_back({Node::Kind::text, std::string(text.substr(0, newline)), {}, 0});
    if (newline == std::string_view::npos) return;
    nodes.push_back({Node::Kind::newline, {}, {}, 0});
    text.remove_prefix(newline + 1);
  }
}

std::expected<std::vector<Node>, std::string> compile(std::string_view text) {
  std::vector<Node> nodes;
  // A stack of the sections still open, held as indices because nodes may move in memory as the
  // vector grows.
  std::vector<std::size_t> open;
  for (;;) {
    auto tag = text.find("{{");
    add_text(nodes, text.substr(0, tag));
    if (tag == std::string_view::npos) break;
    text.remove_prefix(tag + 2);
    // Three braces must be recognised first, or the search for "}}" would stop one brace too
    // early.
    bool triple = text.starts_with('{');
    auto close = text.find(triple ? "}}}" : "}}");
    if (close == std::string_view::npos) return std::unexpected("unclosed tag");
    std::string_view inside = text.substr(triple ? 1 : 0, close - (triple ? 1 : 0));
    text.remove_prefix(close + (triple ? 3 : 2));
    if (triple) {
      nodes.push_back(named(Node::Kind::raw_variable, trim_blanks(inside)));
      continue;
    }
    char sigil = inside.empty() ? '\0' : inside.front();
    std::string_view name = trim_blanks(sigil == '\0' ? inside : inside.substr(1));
    switch (sigil) {
      case '!':
        break;
      case '&':
        nodes.push_back(named(Node::Kind::raw_variable, name));
        break;
      case '#':
      case '^':
        // The index is stored before the push, so it is that of the section node itself.
        open.push_back(nodes.size());
        nodes.push_back(named(sigil == '#' ? Node::Kind::section : Node::Kind::inverted, name));
        break;
      case '/':
        // Sections must close in reverse order of opening, and the names are compared after
        // trimming.
        if (open.empty() || nodes[open.back()].text != name)
          return std::unexpected("unopened or mismatched section end " + std::string(name));
        // A closing tag adds no node, so end is the index of whatever follows. In "{{#a}}x{{/a}}y"
        // the section is node 0, "x" is 1 and "y" is 2, so end is 2.
        nodes[open.back()].end = nodes.size();
        open.pop_back();
        break;
      case '=':
      case '>':
        // expand has already replaced the includes, and changed delimiters are not supported, so
        // either tag fails the load instead of being printed.
        return std::unexpected("unsupported tag {{" + std::string(inside) + "}}");
      default:
        // Takes the whole inside, since the first character belongs to the name here.
        nodes.push_back(named(Node::Kind::variable, trim_blanks(inside)));
    }
  }
  // Names the innermost section left open.
  if (!open.empty()) return std::unexpected("unclosed section " + nodes[open.back()].text);
  return nodes;
}

// Data only the library knows how to render.
bool needs_library(const Data& value) {
  return value.is_lambda() || value.is_lambda2() || value.is_partial();
}

struct Renderer {
  std::string& out;
  std::vector<const Data*> scopes;  // innermost last
  std::size_t line_start = 0;
  bool line_had_section = false;  // the library drops such a line when it holds only blanks
  bool gave_up = false;

  const Data* find(const Node& node) const {
    if (node.path.empty()) return scopes.back();
    // Searches from the innermost scope outwards and takes the first one where the whole path
    // resolves. A scope that has only the first part of "a.b" is passed over.
    for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
      const Data* value = *scope;
      for (const auto& part : node.path) {
        value = value->get(part);
        if (value == nullptr) break;
      }
      if (value != nullptr) return value;
    }
    return nullptr;
  }

  // At a line's end, and at the end of the page for its last line.
  void end_line(bool newline = true) {
    std::string_view line = std::string_view(out).substr(line_start);
    // A line that held only section tags and blanks leaves nothing behind, so "  {{#x}}" on its
    // own line adds no empty line. A blank line without a rendered section keeps its newline.
    if (line_had_section && line.find_first_not_of(" \t") == std::string_view::npos)
      out.resize(line_start);
    else if (newline)
      out.push_back('\n');
    line_start = out.size();
    line_had_section = false;
  }

  void render_body(const std::vector<Node>& nodes, std::size_t from, std::size_t to,
                   const Data* scope) {
    line_had_section = true;
    if (scope != nullptr) scopes.push_back(scope);
    render(nodes, from, to);
    if (scope != nullptr) scopes.pop_back();
    line_had_section = true;
  }

  void render(const std::vector<Node>& nodes, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && !gave_up; ++i) {
      const Node& node = nodes[i];
      switch (node.kind) {
        case Node::Kind::text:
          out += node.text;
          break;
        case Node::Kind::newline:
          end_line();
          break;
        case Node::Kind::variable:
        case Node::Kind::raw_variable:
          if (const Data* value = find(node)) {
            if (value->is_string())
              out += node.kind == Node::Kind::variable ? html_escape(value->string_value())
                                                       : value->string_value();
            else if (needs_library(*value))
              gave_up = true;
          }
          break;
        case Node::Kind::section:
          if (const Data* value = find(node)) {
            if (needs_library(*value)) {
              gave_up = true;
            } else if (value->is_non_empty_list()) {
              for (const Data& item : value->list_value())
                render_body(nodes, i + 1, node.end, &item);
            } else if (!value->is_false() && !value->is_empty_list()) {
              render_body(nodes, i + 1, node.end, value);
            }
          }
          i = node.end - 1;
          break;
        case Node::Kind::inverted:
          if (const Data* value = find(node);
              value == nullptr || value->is_false() || value->is_empty_list())
            render_body(nodes, i + 1, node.end, value);
          i = node.end - 1;
          break;
      }
    }
  }
};

// The library's rendering, for data the compiled pages leave to it.
std::expected<std::string, std::string> render_with_library(const std::string& text,
                                                            const TemplateData& data,
                                                            std::size_t reserve) {
  kainjow::mustache::mustache page(text);
  page.set_custom_escape(escape_for_template);
  std::string out;
  out.reserve(reserve);
  page.render(data, [&out](const std::string& piece) { out += piece; });
  if (!page.is_valid()) return std::unexpected(page.error_message());
  return out;
}

}  // namespace

std::expected<TemplateSet, std::string> TemplateSet::load(std::span<const EmbeddedTemplate> files) {
  const auto* base = find_file(files, base_name);
  if (base == nullptr) return std::unexpected("no base layout");
  TemplateSet set;
  for (const auto& file : files) {
    // The layout and files whose names start with "_" serve only as includes and do not become
    // pages.
    if (file.name == base_name || file.name.starts_with('_')) continue;
    auto blocks = split_blocks(file.text);
    if (!blocks.contains("title") || !blocks.contains("content"))
      return std::unexpected("template " + std::string(file.name) + ": needs title and content");
    // The layout is the outer text, and the page's blocks fill its includes. The first page to
    // fail makes the whole load fail, with its name in the error.
    auto whole = expand(base->text, blocks, files, 0);
    if (!whole) return std::unexpected("template " + std::string(file.name) + ": " + whole.error());
    auto nodes = compile(*whole);
    if (!nodes) return std::unexpected("template " + std::string(file.name) + ": " + nodes.error());
    // The text can be moved because the nodes hold their own copies. It is kept for the library
    // fallback, and copies of the set share one constant node vector.
    set.pages_.push_back({std::string(file.name), std::move(*whole),
                          std::make_shared<const std::vector<Node>>(std::move(*nodes))});
  }
  return set;
}

std::expected<std::string, std::string> TemplateSet::render(std::string_view name,
                                                            const TemplateData& data,
                                                            std::size_t reserve) const {
  auto page = std::ranges::find(pages_, name, &Page::name);
  if (page == pages_.end()) return std::unexpected("no template named " + std::string(name));

  std::string out;
  out.reserve(reserve);
  // The page data is the outermost scope, so the stack is never empty when find looks at its back.
  Renderer renderer{out, {&data}};
  renderer.render(*page->nodes, 0, page->nodes->size());
  // What was written so far is dropped, and the library starts again from the beginning of the
  // page.
  if (renderer.gave_up) return render_with_library(page->text, data, reserve);
  // Settles the last line, which no newline node ends, without adding a line break.
  renderer.end_line(false);
  return out;
}

// The pointer leads into the set and is valid only as long as the set is neither destroyed nor
// changed.
const std::string* TemplateSet::page_text(std::string_view name) const {
  auto page = std::ranges::find(pages_, name, &Page::name);
  return page == pages_.end() ? nullptr : &page->text;
}

std::vector<std::string> TemplateSet::page_names() const {
  std::vector<std::string> names;
  for (const auto& page : pages_) names.push_back(page.name);
  return names;
}

const std::expected<TemplateSet, std::string>& page_templates() {
  // Initialised once, even with several threads calling. A failed load is kept as well, so every
  // later render_page returns the same error.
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
  // Adding one here would wrap to 0, so the true sum, one more than the type can hold, is written
  // out.
  if (n == UINT64_MAX) return "18446744073709551616";
  return std::to_string(n + 1);
}

TemplateData template_object(
    std::initializer_list<std::pair<const std::string, TemplateData>> members) {
  // The members of an initializer list are constant, so they are copied into the object.
  return TemplateData(kainjow::mustache::object(members));
}

}  // namespace viewer
