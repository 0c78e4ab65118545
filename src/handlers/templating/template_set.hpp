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
//    than letters, digits, "_" and "-" (dotted names among them), and a name that no
//    record in scope has.
//
// A record type is described once, by BOOST_DESCRIBE_STRUCT; names are resolved
// against its fields when a page is compiled, so rendering only follows accessors,
// with no lookup by name and no data tree.

#include <array>
#include <boost/describe/class.hpp>
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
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

// A record type describes its fields once, with BOOST_DESCRIBE_STRUCT (bases
// included); a member's name is the field's, without a trailing "_" that keeps a
// keyword such as `namespace` out of C++.
template <class T>
concept Described = boost::describe::has_describe_members<T>::value;

template <Described R>
const RecordFields& record_fields();

// A record with the fields of its type: made only from a typed reference, and read
// back only as that type, so a field never reads a record of another type.
class RecordRef {
 public:
  RecordRef() = default;  // no record: reading it as any type fails
  template <Described R>
  explicit RecordRef(const R& record);

  const RecordFields& fields() const { return *fields_; }

  template <class R>
  const R& as() const;

 private:
  const void* record_ = nullptr;
  const RecordFields* fields_ = nullptr;
};

// What a field of a record is, with the one way of reading each: a text, a flag, or a
// list of records of one described type.
struct TextField {
  std::string_view (*text)(RecordRef record);
};
struct FlagField {
  bool (*flag)(RecordRef record);
};
struct ListField {
  std::size_t (*count)(RecordRef record);
  RecordRef (*item)(RecordRef record, std::size_t index);
  const RecordFields& (*items)();
};
struct Field {
  std::string_view name;
  std::variant<TextField, FlagField, ListField> read;
};

struct RecordFields {
  std::span<const Field> fields;
};

namespace detail {
template <class>
struct member_of;
template <class R, class T>
struct member_of<T R::*> {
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

constexpr std::string_view field_name(std::string_view member) {
  if (member.ends_with('_')) member.remove_suffix(1);
  return member;
}

// One field for a member of R (or of a base of R): std::string and std::string_view
// are texts, bool a flag, std::vector of a described record a list.
template <class R, auto Member>
constexpr Field field(std::string_view name) {
  using T = typename member_of<decltype(Member)>::type;
  if constexpr (std::is_same_v<T, bool>) {
    return Field{name, FlagField{[](RecordRef r) { return r.as<R>().*Member; }}};
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return Field{name,
                 TextField{[](RecordRef r) -> std::string_view { return r.as<R>().*Member; }}};
  } else {
    using Item = typename list_of<T>::item;
    static_assert(Described<Item>, "a list member holds described records");
    return Field{name, ListField{[](RecordRef r) { return (r.as<R>().*Member).size(); },
                                 [](RecordRef r, std::size_t i) {
                                   return RecordRef((r.as<R>().*Member)[i]);
                                 },
                                 &record_fields<Item>}};
  }
}

template <class R, template <class...> class List, class... D>
constexpr auto fields_of(List<D...>) {
  return std::array<Field, sizeof...(D)>{field<R, D::pointer>(field_name(D::name))...};
}

template <class R>
inline constexpr auto field_array =
    fields_of<R>(boost::describe::describe_members<R, boost::describe::mod_public |
                                                          boost::describe::mod_inherited>{});

template <class R>
inline constexpr RecordFields record_table{field_array<R>};
}  // namespace detail

template <Described R>
const RecordFields& record_fields() {
  return detail::record_table<R>;
}

template <Described R>
RecordRef::RecordRef(const R& record) : record_(&record), fields_(&record_fields<R>()) {}

template <class R>
const R& RecordRef::as() const {
  if (fields_ != &record_fields<R>()) std::terminate();
  return *static_cast<const R*>(record_);
}

// A page with nothing to fill in.
struct NoFields {};
BOOST_DESCRIBE_STRUCT(NoFields, (), ())

// Each page of a set with the record type it renders.
struct PageBinding {
  std::string_view name;
  const RecordFields& record;
};

// One page compiled against its record type.
class CompiledPage {
 public:
  struct Step;

  // A name that the record does not have is refused.
  static std::expected<CompiledPage, std::string> compile(std::string_view text,
                                                          const RecordFields& record);

  const RecordFields& record() const { return *record_; }
  // A first guess of the page's size for this record: its literal text, that of each
  // outer list's body once per item, and a share for the values.
  std::size_t reserve(RecordRef record) const;

  // The record must be of the type the page was compiled for.
  void render(RecordRef record, std::string& out) const;

 private:
  const RecordFields* record_ = nullptr;
  std::shared_ptr<const std::vector<Step>> steps_;
  struct ListShare {
    const ListField* field;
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
    if (&page->record() != &record_fields<R>())
      return std::unexpected("template " + std::string(name) + " renders another record");
    std::string out;
    out.reserve(page->reserve(RecordRef(record)));
    page->render(RecordRef(record), out);
    return out;
  }

 private:
  std::vector<std::pair<std::string, CompiledPage>> pages_;
};

}  // namespace templating
}  // namespace viewer
