#include "core/json/simd_reader.hpp"

#include <simdjson.h>

#include <cstdint>
#include <string>

#include "core/json/node_access.hpp"
#include "core/json/one_pass.hpp"

namespace arko::json {

namespace {

using Element = simdjson::dom::element;
using Type = simdjson::dom::element_type;

// The one-pass reader's limit, so that both refuse the same texts.
constexpr std::size_t max_depth = one_pass::Tracker::max_depth;

// Whether no array or object inside sits at the 128th level or deeper. Recursion is
// bounded by the limit.
bool within_depth(Element element, std::size_t depth) {
  switch (element.type()) {
    case Type::ARRAY:
      if (depth == max_depth) return false;
      for (Element item : array_of(element))
        if (!within_depth(item, depth + 1)) return false;
      return true;
    case Type::OBJECT:
      if (depth == max_depth) return false;
      for (auto member : object_of(element))
        if (!within_depth(member.value, depth + 1)) return false;
      return true;
    default:
      return true;
  }
}

// Copies an element of a text read whole into `out`; its depth is checked already.
void copy(Element element, Value& out) {
  switch (element.type()) {
    case Type::ARRAY: {
      simdjson::dom::array items = array_of(element);
      out = Value::array();
      auto& array = out.get_ref<Value::array_t&>();
      array.reserve(items.size());
      for (Element item : items) copy(item, array.emplace_back());
      return;
    }
    case Type::OBJECT: {
      out = Value::object();
      auto& object = out.get_ref<Value::object_t&>();
      // A repeated key keeps its last value.
      for (auto member : object_of(element)) copy(member.value, object[std::string(member.key)]);
      return;
    }
    case Type::INT64: {
      // The one-pass reader keeps every number without a sign as unsigned.
      std::int64_t number = element.get_int64().value_unsafe();
      if (number >= 0)
        out = static_cast<std::uint64_t>(number);
      else
        out = number;
      return;
    }
    case Type::UINT64:
      out = element.get_uint64().value_unsafe();
      return;
    case Type::DOUBLE:
      out = element.get_double().value_unsafe();
      return;
    case Type::STRING:
      out = std::string(element.get_string().value_unsafe());
      return;
    case Type::BOOL:
      out = element.get_bool().value_unsafe();
      return;
    case Type::NULL_VALUE:
      out = nullptr;
      return;
  }
}

}  // namespace

bool read_whole(simdjson::dom::parser& parser, std::string_view text, Element& root) {
  // The one-pass reader takes no byte order mark; simdjson would skip it.
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  return parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS &&
         within_depth(root, 0);
}

std::optional<Value> read_with_simdjson(std::string_view text) {
  // A parser of its own each time: its room (about 14 bytes per byte of text) goes back
  // to the heap at once, so no thread keeps the room of the largest text it read.
  simdjson::dom::parser parser;
  Element root;
  if (!read_whole(parser, text, root)) return std::nullopt;
  std::optional<Value> value(std::in_place);
  copy(root, *value);
  return value;
}

}  // namespace arko::json
