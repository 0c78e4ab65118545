#include "core/json/simd_reader.hpp"

#include <simdjson.h>

#include <cstdint>
#include <string>

#include "core/json/one_pass.hpp"

namespace arko::json {

namespace {

// The one-pass reader's limit, so that both refuse the same texts.
constexpr std::size_t max_depth = one_pass::Tracker::max_depth;

// Copies an element into `out`; false at the 128th level of nesting. Recursion is
// bounded by that limit.
bool copy(simdjson::dom::element element, Value& out, std::size_t depth) {
  using Type = simdjson::dom::element_type;
  switch (element.type()) {
    case Type::ARRAY: {
      if (depth == max_depth) return false;
      simdjson::dom::array items = element.get_array().value_unsafe();
      out = Value::array();
      auto& array = out.get_ref<Value::array_t&>();
      array.reserve(items.size());
      for (simdjson::dom::element item : items) {
        if (!copy(item, array.emplace_back(), depth + 1)) return false;
      }
      return true;
    }
    case Type::OBJECT: {
      if (depth == max_depth) return false;
      simdjson::dom::object members = element.get_object().value_unsafe();
      out = Value::object();
      auto& object = out.get_ref<Value::object_t&>();
      for (simdjson::dom::key_value_pair member : members) {
        // A repeated key keeps its last value.
        if (!copy(member.value, object[std::string(member.key)], depth + 1)) return false;
      }
      return true;
    }
    case Type::INT64: {
      // The one-pass reader keeps every number without a sign as unsigned.
      std::int64_t number = element.get_int64().value_unsafe();
      if (number >= 0)
        out = static_cast<std::uint64_t>(number);
      else
        out = number;
      return true;
    }
    case Type::UINT64:
      out = element.get_uint64().value_unsafe();
      return true;
    case Type::DOUBLE:
      out = element.get_double().value_unsafe();
      return true;
    case Type::STRING:
      out = std::string(element.get_string().value_unsafe());
      return true;
    case Type::BOOL:
      out = element.get_bool().value_unsafe();
      return true;
    case Type::NULL_VALUE:
      out = nullptr;
      return true;
  }
  return false;
}

}  // namespace

std::optional<Value> read_with_simdjson(std::string_view text) {
  // The one-pass reader takes no byte order mark; simdjson would skip it.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // A parser of its own each time: its room (about 14 bytes per byte of text) goes back
  // to the heap at once, so no thread keeps the room of the largest text it read.
  simdjson::dom::parser parser;
  std::optional<Value> value;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) {
    value.emplace();
    if (!copy(root, *value, 0)) value.reset();
  }
  return value;
}

}  // namespace arko::json
