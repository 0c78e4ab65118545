#include "core/json/document.hpp"

#include <utility>

#include "core/json/json_reader.hpp"
#include "core/json/node_access.hpp"

namespace arko::json {

namespace {

using Element = simdjson::dom::element;
using Type = simdjson::dom::element_type;

}  // namespace

struct Document::Parsed {
  simdjson::dom::parser parser;
  Element root;
};

Document::Document(std::unique_ptr<Parsed> parsed)
    : parsed_(std::move(parsed)), root_(NodeAccess::node(parsed_->root)) {}
Document::Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::expected<Document, std::string> Document::read(std::string_view text) {
  auto parsed = std::make_unique<Parsed>();
  if (read_whole(parsed->parser, text, parsed->root)) return Document(std::move(parsed));

  // What simdjson refuses, the one-pass reader explains. The few texts it takes
  // (numbers beyond simdjson's range) are read again from its compact writing, which
  // keeps each value it read.
  auto value = parse(text);
  if (!value) return std::unexpected(std::move(value.error()));
  parsed = std::make_unique<Parsed>();
  std::string again = write_compact(*value);
  if (parsed->parser.parse(again).get(parsed->root) != simdjson::SUCCESS)
    return std::unexpected("unreadable value");  // no compact writing is refused
  return Document(std::move(parsed));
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
