#include "src/handlers/pages/markdown.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <cmark-gfm/syntax_extension.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <optional>
#include <vector>

#include "src/handlers/pages/escaping.hpp"

// The inline parser finds an extension's characters ("~" of strikethrough) through
// one table for the whole process, and this version of cmark-gfm adds them to it
// when each parse starts and clears them when it ends (also around every table
// row): a render that ends on one thread clears "~" under a render that is still
// reading on another, whose strikethrough then stays literal text. The link routes
// those calls here (-Wl,--wrap, see the top CMakeLists.txt), so that no parse writes
// the table; the characters are written once, before the first parse, and stay.
extern "C" {
void __real_cmark_inlines_add_special_character(unsigned char c, bool emphasis);
void __wrap_cmark_inlines_add_special_character(unsigned char, bool) {}
void __wrap_cmark_inlines_remove_special_character(unsigned char, bool) {}
}

namespace viewer {

namespace {

constexpr int render_options = CMARK_OPT_UNSAFE;
constexpr const char* extension_names[] = {"table", "strikethrough", "tasklist"};
using Extensions = std::array<cmark_syntax_extension*, std::size(extension_names)>;

// Registers the extensions and writes their inline characters into the parser's
// table for good; runs once, before the first render on any thread.
Extensions prepare_extensions() {
  cmark_gfm_core_extensions_ensure_registered();
  Extensions extensions{};
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    extensions[i] = cmark_find_syntax_extension(extension_names[i]);
    if (extensions[i] == nullptr) continue;
    for (cmark_llist* c = extensions[i]->special_inline_chars; c != nullptr; c = c->next) {
      __real_cmark_inlines_add_special_character(
          static_cast<unsigned char>(reinterpret_cast<std::size_t>(c->data)),
          extensions[i]->emphasis);
    }
  }
  return extensions;
}

// The parser's and the renderer's memory for one document: a few thousand small
// blocks, none of which outlives the call, so they come from one buffer per thread,
// reset after each document, instead of one malloc and free each. cmark's allocator
// has no context argument, hence the thread-local state; a document is rendered on
// one thread without suspending.
class DocumentMemory {
 public:
  // The first piece a document takes from the heap; it takes more as it grows (a
  // 50 KB page uses about 2 MB). Everything goes back to the heap when the document
  // is done, so that no thread holds a document's memory while it waits.
  static constexpr std::size_t first_piece = 64 * 1024;

  static cmark_mem* allocator() {
    static cmark_mem mem{&DocumentMemory::zeroed, &DocumentMemory::resized, [](void*) {}};
    return &mem;
  }

  // Gives back everything of the document when it goes out of scope.
  struct Scope {
    Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { current().resource_.release(); }
  };

 private:
  // Each block starts with its size, which a resize needs.
  static constexpr std::size_t header = alignof(std::max_align_t);

  DocumentMemory() : resource_(first_piece) {}

  static DocumentMemory& current() {
    thread_local DocumentMemory memory;
    return memory;
  }

  static void* allocate(std::size_t size) {
    auto* block = static_cast<std::byte*>(
        current().resource_.allocate(header + size, alignof(std::max_align_t)));
    std::memcpy(block, &size, sizeof size);
    return block + header;
  }
  static std::size_t size_of(void* data) {
    std::size_t size = 0;
    std::memcpy(&size, static_cast<std::byte*>(data) - header, sizeof size);
    return size;
  }
  static void* zeroed(std::size_t count, std::size_t size) {
    void* data = allocate(count * size);
    std::memset(data, 0, count * size);
    return data;
  }
  static void* resized(void* data, std::size_t size) {
    if (data == nullptr) return allocate(size);
    std::size_t old = size_of(data);
    if (size <= old) return data;
    void* grown = allocate(size);
    std::memcpy(grown, data, old);
    return grown;
  }

  std::pmr::monotonic_buffer_resource resource_;
};

struct HeadingAttributes {
  std::string id;
  std::vector<std::string> classes;
};

// Reads "{#id .a .b}" (the braces included); anything else is not an attribute block.
std::optional<HeadingAttributes> parse_attributes(std::string_view block) {
  if (block.size() < 2 || block.front() != '{' || block.back() != '}') return std::nullopt;
  block = block.substr(1, block.size() - 2);
  HeadingAttributes attributes;
  // Stays false for "{}" and "{ }", which are then left in the heading as ordinary text.
  bool any = false;
  while (!block.empty()) {
    auto start = block.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    block.remove_prefix(start);
    auto end = block.find_first_of(" \t");
    auto token = block.substr(0, end);
    block.remove_prefix(end == std::string_view::npos ? block.size() : end);
    // A lone "#" or "." makes the whole block invalid, as does a token with another first
    // character; nothing is taken from it in part.
    if (token.size() < 2) return std::nullopt;
    if (token.front() == '#') {
      // A later id replaces an earlier one, while classes add up: "{#a .x #b .y}" gives the id b
      // and the classes x and y.
      attributes.id = std::string(token.substr(1));
    } else if (token.front() == '.') {
      attributes.classes.emplace_back(token.substr(1));
    } else {
      return std::nullopt;
    }
    any = true;
  }
  if (!any) return std::nullopt;
  return attributes;
}

// The heading's trailing text nodes: the inline parser may split one run of
// text (at "_", "!" and the like), so the attribute block can span several.
std::vector<cmark_node*> trailing_text_nodes(cmark_node* heading) {
  std::vector<cmark_node*> nodes;
  for (cmark_node* node = cmark_node_last_child(heading);
       node != nullptr && cmark_node_get_type(node) == CMARK_NODE_TEXT;
       node = cmark_node_previous(node)) {
    // The walk runs from the last child backwards, so inserting at the front restores the reading
    // order.
    nodes.insert(nodes.begin(), node);
  }
  return nodes;
}

// Strips a trailing attribute block from the heading's text and returns it.
std::optional<HeadingAttributes> take_attributes(cmark_node* heading) {
  auto nodes = trailing_text_nodes(heading);
  if (nodes.empty()) return std::nullopt;
  std::string text;
  // The offset in the joined text at which each node's own text begins; it maps the cut position
  // back to the nodes.
  std::vector<std::size_t> starts;
  for (cmark_node* node : nodes) {
    starts.push_back(text.size());
    const char* literal = cmark_node_get_literal(node);
    text += literal != nullptr ? literal : "";
  }
  auto end = text.find_last_not_of(" \t");
  if (end == std::string::npos || text[end] != '}') return std::nullopt;
  auto open = text.rfind('{', end);
  if (open == std::string::npos) return std::nullopt;
  auto attributes = parse_attributes(std::string_view(text).substr(open, end - open + 1));
  if (!attributes) return std::nullopt;

  // Finds where the heading's own text ends, without the blanks before the block. In "Setup
  // {#setup .big}" the brace is at 6, the last kept character at 4, and cut becomes 5. A brace at
  // 0 is handled apart because open - 1 would wrap around. If only blanks precede the block, cut
  // is 0 and all these text nodes go.
  auto keep = text.find_last_not_of(" \t", open == 0 ? std::string::npos : open - 1);
  std::size_t cut = open == 0 || keep == std::string::npos ? 0 : keep + 1;
  // Goes from the end so that it can stop at the node holding the cut. With the nodes "Setup {#a",
  // "_" and "b}" starting at 0, 9 and 10 and a cut of 5, the last two are freed and the first is
  // shortened to "Setup".
  for (std::size_t i = nodes.size(); i-- > 0;) {
    if (starts[i] >= cut) {
      cmark_node_free(nodes[i]);  // frees after unlinking it from the heading
    } else {
      std::string kept = text.substr(starts[i], cut - starts[i]);
      cmark_node_set_literal(nodes[i], kept.c_str());
      break;
    }
  }
  return attributes;
}

std::string attribute_text(const HeadingAttributes& attributes) {
  std::string out;
  if (!attributes.id.empty()) out += " id=\"" + html_escape(attributes.id) + "\"";
  if (!attributes.classes.empty()) {
    out += " class=\"";
    for (std::size_t i = 0; i < attributes.classes.size(); ++i) {
      if (i > 0) out += ' ';
      out += html_escape(attributes.classes[i]);
    }
    out += '"';
  }
  return out;
}

// Renders the heading with its attributes into a custom block that takes its place;
// the heading and its children are freed whole, nothing of them is reused.
void apply_heading_attributes(cmark_node* heading, cmark_llist* extensions) {
  auto attributes = take_attributes(heading);
  if (!attributes) return;
  const char* rendered =
      cmark_render_html_with_mem(heading, render_options, extensions, DocumentMemory::allocator());
  std::string html = rendered != nullptr ? rendered : "";
  // "<hN" is followed by ">" (no source positions are rendered).
  if (html.size() >= 3 && html.starts_with("<h")) html.insert(3, attribute_text(*attributes));
  cmark_node* block = cmark_node_new_with_mem(CMARK_NODE_CUSTOM_BLOCK, DocumentMemory::allocator());
  cmark_node_set_on_enter(block, html.c_str());
  cmark_node_set_on_exit(block, "");
  cmark_node_replace(heading, block);
  cmark_node_free(heading);
}

bool holds_blocks(cmark_node* node) {
  cmark_node* child = cmark_node_first_child(node);
  return child != nullptr &&
         (cmark_node_get_type(child) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
}

// Every heading, in document order. Only a block that holds blocks can hold a
// heading, so the walk never enters inline content, where most of the nodes are. It
// climbs back through the parents instead of recursing: quotes and lists nest as
// deep as the text says.
std::vector<cmark_node*> headings_of(cmark_node* root) {
  std::vector<cmark_node*> headings;
  cmark_node* node = cmark_node_first_child(root);
  while (node != nullptr) {
    if (cmark_node_get_type(node) == CMARK_NODE_HEADING) headings.push_back(node);
    if (cmark_node_get_type(node) != CMARK_NODE_HEADING && holds_blocks(node)) {
      node = cmark_node_first_child(node);
      continue;
    }
    while (node != root && cmark_node_next(node) == nullptr) node = cmark_node_parent(node);
    node = node == root ? nullptr : cmark_node_next(node);
  }
  return headings;
}

}  // namespace

std::string render_markdown(std::string_view markdown) {
  static const Extensions extensions_in_use = prepare_extensions();

  // The parser and the tree are never freed node by node: all of their memory goes
  // back at once when the scope ends.
  DocumentMemory::Scope document_memory;
  cmark_parser* parser = cmark_parser_new_with_mem(render_options, DocumentMemory::allocator());
  for (cmark_syntax_extension* extension : extensions_in_use) {
    if (extension != nullptr) cmark_parser_attach_syntax_extension(parser, extension);
  }
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* document = cmark_parser_finish(parser);
  cmark_llist* extensions = cmark_parser_get_syntax_extensions(parser);

  // Collected first: replacing nodes while walking would lose the walk's place.
  for (cmark_node* heading : headings_of(document)) apply_heading_attributes(heading, extensions);

  const char* html =
      cmark_render_html_with_mem(document, render_options, extensions, DocumentMemory::allocator());
  return html != nullptr ? std::string(html) : std::string();
}

}  // namespace viewer
