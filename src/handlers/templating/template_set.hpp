#pragma once
// The page templates: HTML files under templates/, compiled into the program,
// loaded once and rendered from typed records.
//
// Conventions of the files:
//  - `base` is the layout. Every other file whose name does not start with "_" is a
//    page: its blocks are lines `{{$name}}` ... `{{/name}}` (each tag on a line of its
//    own; the block's text is the lines between, trailing blanks dropped). `title`
//    and `content` are required; text outside the blocks is the file's own comment.
//  - `{{> name}}` in the layout or a block is replaced by the page's block `name`, or
//    by the fragment file `name` (a file starting with "_"); a layout slot without a
//    block (`style`, `script`) stays empty. Each page is thus one whole document.
//  - Mustache, the subset the pages use: `{{name}}` (HTML-escaped: & < > " '),
//    `{{{name}}}` and `{{&name}}` (raw), `{{#name}}` ... `{{/name}}` over a list
//    (once per item), a flag (when true) or a text (once), `{{^name}}` ... `{{/name}}`
//    (when the name is missing, false or an empty list), `{{.}}` (the text of the
//    innermost section) and comments `{{! ... }}`. A line on which a section was
//    rendered and that holds only blanks is dropped, as the Mustache library does.
//  - Not supported, refused when the templates load: partials left after expansion,
//    a carriage return (lines end in LF), delimiter changes, names of other bytes
//    than letters, digits, "_" and "-" (dotted names among them), and, for the embedded pages, a
//    name that no record in scope has.
//
// A record type R is described once by a table of its fields (name and accessor)
// with an ADL-visible `const RecordFields& template_fields(std::type_identity<R>)`;
// names are resolved against the tables when a page is compiled, so rendering only
// follows offsets, with no lookup by name and no data tree.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace viewer {

// Defined by the source generated from templates/*.html.
struct EmbeddedTemplate {
  std::string_view name;  // the file name without ".html"
  std::string_view text;
};
std::span<const EmbeddedTemplate> embedded_templates();

namespace templating {

// Appends the text with & < > " ' replaced by their entities.
void append_html_escaped(std::string& out, std::string_view text);

struct RecordFields;

enum class FieldKind : std::uint8_t { text, flag, list };

struct Field {
  std::string_view name;
  FieldKind kind;
  std::string_view (*text)(const void* record) = nullptr;
  bool (*flag)(const void* record) = nullptr;
  std::size_t (*count)(const void* record) = nullptr;
  const void* (*item)(const void* record, std::size_t index) = nullptr;
  const RecordFields& (*items)() = nullptr;
};

struct RecordFields {
  std::span<const Field> fields;
};

template <class T>
concept Described = requires {
  { template_fields(std::type_identity<T>{}) } -> std::convertible_to<const RecordFields&>;
};

namespace detail {
template <class>
struct member_of;
template <class R, class T>
struct member_of<T R::*> {
  using record = R;
  using type = T;
};
template <class T>
struct list_of {
  using item = void;
};
template <class T>
struct list_of<std::vector<T>> {
  using item = T;
};
}  // namespace detail

// One table row for a member: std::string and std::string_view are texts, bool a
// flag, std::vector of a described record a list.
// `R` is the record the table describes when the member belongs to its base.
template <auto Member, class R = typename detail::member_of<decltype(Member)>::record>
constexpr Field field(std::string_view name) {
  using T = typename detail::member_of<decltype(Member)>::type;
  if constexpr (std::is_same_v<T, bool>) {
    return Field{name, FieldKind::flag, nullptr,
                 [](const void* r) { return static_cast<const R*>(r)->*Member; }};
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return Field{name, FieldKind::text, [](const void* r) -> std::string_view {
                   return static_cast<const R*>(r)->*Member;
                 }};
  } else {
    using Item = typename detail::list_of<T>::item;
    static_assert(Described<Item>, "a list member holds described records");
    return Field{
        name,
        FieldKind::list,
        nullptr,
        nullptr,
        [](const void* r) { return (static_cast<const R*>(r)->*Member).size(); },
        [](const void* r, std::size_t i) -> const void* {
          return &(static_cast<const R*>(r)->*Member)[i];
        },
        []() -> const RecordFields& { return template_fields(std::type_identity<Item>{}); }};
  }
}

// A page with nothing to fill in.
struct NoFields {};
const RecordFields& template_fields(std::type_identity<NoFields>);

// Each page of a set with the record type it renders.
struct PageBinding {
  std::string_view name;
  const RecordFields& record;
};

// One page compiled against its record type.
class CompiledPage {
 public:
  struct Step;

  // Unknown names are missing values; `strict` refuses them instead.
  static std::expected<CompiledPage, std::string> compile(std::string_view text,
                                                          const RecordFields& record, bool strict);

  const RecordFields& record() const { return *record_; }
  // A first guess of the page's size for this record: its literal text, that of each
  // outer list's body once per item, and a share for the values.
  std::size_t reserve(const void* record) const;

  // The record must be of the type the page was compiled for.
  void render(const void* record, std::string& out) const;

 private:
  const RecordFields* record_ = nullptr;
  std::shared_ptr<const std::vector<Step>> steps_;
  struct ListShare {
    const Field* field;
    std::size_t literal;  // of the body, once
  };
  std::vector<ListShare> lists_;  // the lists of the record itself
  std::size_t literal_ = 0;       // outside those lists
};

// The layout's blocks and fragments put into each page: the whole text of every
// page, by name, in the order of the files.
struct ExpandedPage {
  std::string name;
  std::string text;
};
std::expected<std::vector<ExpandedPage>, std::string> expand_pages(
    std::span<const EmbeddedTemplate> files);

// A set of compiled pages; immutable once loaded and safe to share between threads.
class TemplateSet {
 public:
  // Every page file needs a binding and every binding a page.
  static std::expected<TemplateSet, std::string> load(std::span<const EmbeddedTemplate> files,
                                                      std::span<const PageBinding> pages);

  const CompiledPage* find(std::string_view name) const;

  template <Described R>
  std::expected<std::string, std::string> render(std::string_view name, const R& record) const {
    const CompiledPage* page = find(name);
    if (page == nullptr) return std::unexpected("no template named " + std::string(name));
    if (&page->record() != &template_fields(std::type_identity<R>{}))
      return std::unexpected("template " + std::string(name) + " renders another record");
    std::string out;
    out.reserve(page->reserve(&record));
    page->render(&record, out);
    return out;
  }

 private:
  std::vector<std::pair<std::string, CompiledPage>> pages_;
};

}  // namespace templating
}  // namespace viewer
