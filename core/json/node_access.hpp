#pragma once
// simdjson inside this folder only: the way between a Node and simdjson's element.

#include <simdjson.h>

#include <bit>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "core/json/document.hpp"

namespace arko::json {

static_assert(sizeof(simdjson::dom::element) == sizeof(Node) &&
              std::is_trivially_copyable_v<simdjson::dom::element>);
static_assert(sizeof(simdjson::dom::array::iterator) == sizeof(Items::iterator) &&
              std::is_trivially_copyable_v<simdjson::dom::array::iterator>);

// By value: a range-for over `get_array().value_unsafe()` would iterate a reference
// into a temporary that is gone before the first item.
inline simdjson::dom::array array_of(simdjson::dom::element element) {
  return element.get_array().value_unsafe();
}
inline simdjson::dom::object object_of(simdjson::dom::element element) {
  return element.get_object().value_unsafe();
}

struct NodeAccess {
  static bool is_null_node(Node node) { return node.element_ == decltype(node.element_){}; }
  static simdjson::dom::element element(Node node) {
    return std::bit_cast<simdjson::dom::element>(node.element_);
  }
  static Node node(simdjson::dom::element element) {
    Node node;
    node.element_ = std::bit_cast<decltype(node.element_)>(element);
    return node;
  }
  static simdjson::dom::array::iterator place(Items::iterator at) {
    return std::bit_cast<simdjson::dom::array::iterator>(at.place_);
  }
  static Items::iterator iterator(simdjson::dom::array::iterator place) {
    Items::iterator at;
    at.place_ = std::bit_cast<decltype(at.place_)>(place);
    return at;
  }
  static Items items(simdjson::dom::array array) {
    Items items;
    items.begin_ = iterator(array.begin());
    items.end_ = iterator(array.end());
    items.size_ = array.size();
    // simdjson's count stops at 2^24 - 1; past that only counting tells.
    if (items.size_ == 0xFFFFFF) items.size_ = std::distance(array.begin(), array.end());
    return items;
  }
};

}  // namespace arko::json
