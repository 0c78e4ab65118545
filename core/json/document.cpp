#include "core/json/document.hpp"

#include <utility>

#include "core/json/node_access.hpp"
#include "core/json/syntax_error.hpp"

namespace arko::json {

namespace {

using Element = simdjson::dom::element;
using Type = simdjson::dom::element_type;

static_assert(read_padding >= simdjson::SIMDJSON_PADDING);

// One parser per thread: its room for the structure of a text (about 5 bytes per
// byte of text) is taken once, not for every text. A parser that has grown past
// `kept_capacity` bytes of text is dropped after the read, so that no thread keeps
// the room of the largest text it ever read, and an idle worker drops its parser
// too. The documents own their tapes and strings, so they outlive the read and do
// not share the parser's memory.
constexpr std::size_t kept_capacity = 64 * 1024;

simdjson::dom::parser& thread_parser() {
  thread_local simdjson::dom::parser parser;
  return parser;
}

simdjson::error_code parse_into(simdjson::dom::parser& parser, simdjson::dom::document& document,
                                std::string_view text, std::size_t readable, Element& root) {
  const bool padded = readable >= text.size() + simdjson::SIMDJSON_PADDING;
  return parser.parse_into_document(document, text.data(), text.size(), !padded).get(root);
}

// simdjson's depth counts the values inside a container: at `max_depth` it refuses
// every text nested deeper, and a few that are not (a value inside the deepest
// array), which the syntax check then lets through to a parser that allows one more.
simdjson::error_code parse_in_thread(simdjson::dom::document& document, std::string_view text,
                                     std::size_t readable, Element& root) {
  simdjson::dom::parser& parser = thread_parser();
  if (!parser.capacity())
    if (auto error = parser.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, max_depth))
      return error;
  auto error = parse_into(parser, document, text, readable, root);
  if (parser.capacity() > kept_capacity) parser = simdjson::dom::parser();
  return error;
}

// The text with ".0" behind each integer too wide for 64 bits, which simdjson then
// reads as the floating-point value it is.
std::string widened(std::string_view text, const std::vector<std::size_t>& integer_ends) {
  std::string out;
  out.reserve(text.size() + 2 * integer_ends.size() + simdjson::SIMDJSON_PADDING);
  std::size_t from = 0;
  for (std::size_t end : integer_ends) {
    out.append(text.substr(from, end - from));
    out.append(".0");
    from = end;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

void release_thread_parser() {
  thread_parser() = simdjson::dom::parser();
}

struct Document::Parsed {
  simdjson::dom::document document;
  Element root;
};

Document::Document(std::unique_ptr<Parsed> parsed)
    : parsed_(std::move(parsed)), root_(NodeAccess::node(parsed_->root)) {}
Document::Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::expected<Document, std::string> Document::read(std::string_view text, std::size_t readable) {
  auto parsed = std::make_unique<Parsed>();
  // A value cannot begin with a byte order mark, which simdjson may skip.
  if (!text.starts_with("\xEF\xBB\xBF") &&
      parse_in_thread(parsed->document, text, readable, parsed->root) == simdjson::SUCCESS)
    return Document(std::move(parsed));
  auto check = check_syntax(text);
  if (check.error) return std::unexpected(std::move(*check.error));
  // The text is one value by this reader's rules: a value at the deepest level, or an
  // integer too wide for simdjson. Read again, nesting checked already.
  std::string again = widened(text, check.wide_integer_ends);
  simdjson::dom::parser deeper;
  if (deeper.allocate(again.size(), max_depth + 1) == simdjson::SUCCESS &&
      parse_into(deeper, parsed->document, again, again.capacity(), parsed->root) ==
          simdjson::SUCCESS)
    return Document(std::move(parsed));
  return std::unexpected("unreadable value");  // a text the check takes and simdjson does not
}

Node::Kind Node::kind() const {
  if (NodeAccess::is_null_node(*this)) return Kind::null;
  switch (NodeAccess::element(*this).type()) {
    case Type::ARRAY:
      return Kind::array;
    case Type::OBJECT:
      return Kind::object;
    case Type::STRING:
      return Kind::string;
    case Type::BOOL:
      return Kind::boolean;
    case Type::NULL_VALUE:
      return Kind::null;
    default:
      return Kind::number;
  }
}

std::optional<Node> Node::member(std::string_view key) const {
  if (kind() != Kind::object) return std::nullopt;
  std::optional<Node> found;
  for (auto member : object_of(NodeAccess::element(*this)))
    if (member.key == key) found = NodeAccess::node(member.value);
  return found;
}

std::string_view Node::string() const {
  if (kind() != Kind::string) return {};
  return NodeAccess::element(*this).get_string().value_unsafe();
}

bool Node::boolean() const {
  return kind() == Kind::boolean && NodeAccess::element(*this).get_bool().value_unsafe();
}

std::optional<std::uint64_t> Node::natural() const {
  if (kind() != Kind::number) return std::nullopt;
  auto element = NodeAccess::element(*this);
  switch (element.type()) {
    case Type::UINT64:
      return element.get_uint64().value_unsafe();
    case Type::INT64:
      if (auto number = element.get_int64().value_unsafe(); number >= 0)
        return static_cast<std::uint64_t>(number);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

Items Node::items() const {
  if (kind() != Kind::array) return {};
  return NodeAccess::items(array_of(NodeAccess::element(*this)));
}

Node Items::iterator::operator*() const {
  return NodeAccess::node(*NodeAccess::place(*this));
}

Items::iterator& Items::iterator::operator++() {
  auto place = NodeAccess::place(*this);
  *this = NodeAccess::iterator(++place);
  return *this;
}

}  // namespace arko::json
