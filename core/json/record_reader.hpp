#pragma once
// Typed record reading: a record is described once by a table of its fields (key,
// array position, presence, reader) and read by one algorithm from a document's nodes,
// either
//  - as the text they were read from: a repeated key is an error and every error ends
//    in " at line L column C";
//  - as a value: a repeated key means its last value, members are taken in ascending
//    key order, no position.
// A record is read from a JSON object (keys matched exactly, unknown keys skipped) or
// from an array with one element per field in table order.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json/document.hpp"

namespace arko::json {

class FieldInput;

using ReadResult = std::expected<void, std::string>;

struct FieldSpec {
  std::string_view name;
  bool required;
  ReadResult (*read)(const FieldInput& input, void* record);
};

struct RecordSpec {
  std::string_view name;  // "ServiceSetOutput": "struct ServiceSetOutput" in error texts
  std::span<const FieldSpec> fields;
};

// A node a field is read from, and how its faults are told.
class FieldInput {
 public:
  // `text` is what the root's document was read from.
  static FieldInput as_text(Node root, std::string_view text) { return {root, root, text, true}; }
  static FieldInput as_value(Node value) { return {value, value, {}, false}; }

  Node node() const { return node_; }
  FieldInput at(Node node) const { return {root_, node, text_, as_text_}; }

  // "invalid type: string \"x\", expected a boolean", with the place of the node.
  std::string invalid_type(std::string_view expected) const;
  // "invalid value: integer `-1`, expected u64", with the place of the node.
  std::string invalid_value(std::string_view expected) const;
  ReadResult read_record(const RecordSpec& spec, void* record) const;

 private:
  FieldInput(Node root, Node node, std::string_view text, bool as_text)
      : root_(root), node_(node), text_(text), as_text_(as_text) {}
  std::string fail_on(std::string message) const;
  std::string fail_behind(std::string message, std::size_t token) const;
  std::size_t last_token() const;
  ReadResult read_object(const RecordSpec& spec, void* record) const;
  ReadResult read_array(const RecordSpec& spec, void* record) const;

  Node root_;
  Node node_;
  std::string_view text_;
  bool as_text_;
};

ReadResult read_field(const FieldInput& input, std::string& out);
ReadResult read_field(const FieldInput& input, bool& out);
ReadResult read_field(const FieldInput& input, std::int64_t& out);
ReadResult read_field(const FieldInput& input, std::uint64_t& out);
ReadResult read_field(const FieldInput& input, std::vector<std::string>& out);
// The node itself, whatever it holds.
ReadResult read_field(const FieldInput& input, Node& out);

// A record type R makes itself readable with an ADL-visible
// `const RecordSpec& describe_record(std::type_identity<R>)`.
template <class T>
concept DescribedRecord = requires {
  { describe_record(std::type_identity<T>{}) } -> std::convertible_to<const RecordSpec&>;
};

template <DescribedRecord T>
ReadResult read_field(const FieldInput& input, T& out) {
  return input.read_record(describe_record(std::type_identity<T>{}), &out);
}

// Absent when missing or null.
template <class T>
ReadResult read_field(const FieldInput& input, std::optional<T>& out) {
  if (input.node().kind() == Node::Kind::null) {
    out.reset();
    return {};
  }
  T value{};
  if (auto read = read_field(input, value); !read) return read;
  out = std::move(value);
  return {};
}

namespace detail {
template <class>
struct member_of;
template <class R, class T>
struct member_of<T R::*> {
  using record = R;
  using type = T;
};
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <auto Member>
ReadResult read_member(const FieldInput& input, void* record) {
  using M = member_of<decltype(Member)>;
  return read_field(input, static_cast<typename M::record*>(record)->*Member);
}
}  // namespace detail

// One table row: a std::optional member is optional, every other one required.
template <auto Member>
constexpr FieldSpec field(std::string_view name) {
  using T = typename detail::member_of<decltype(Member)>::type;
  return FieldSpec{name, !detail::is_optional<T>, &detail::read_member<Member>};
}

template <DescribedRecord R>
std::expected<R, std::string> read_record(const FieldInput& input) {
  R record{};
  if (auto read = read_field(input, record); !read) return std::unexpected(std::move(read.error()));
  return record;
}

// From the document read from `text`; Node fields point into the document.
template <DescribedRecord R>
std::expected<R, std::string> read_record_text(const Document& document, std::string_view text) {
  return read_record<R>(FieldInput::as_text(document.root(), text));
}

template <DescribedRecord R>
std::expected<R, std::string> read_record_value(Node value) {
  return read_record<R>(FieldInput::as_value(value));
}

}  // namespace arko::json
