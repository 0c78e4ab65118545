#pragma once
// Typed record reading: a record is described once by a table of its fields (key,
// array position, presence, reader) and read by one algorithm from a document's nodes,
// either
//  - as the text it was read from: a repeated key is an error and every error ends in
//    " at line L column C";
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

class RecordCursor;

using ReadResult = std::expected<void, std::string>;

struct FieldSpec {
  std::string_view name;
  bool required;
  ReadResult (*read)(RecordCursor& cursor, void* record);
};

struct RecordSpec {
  std::string_view name;  // "ServiceSetOutput": "struct ServiceSetOutput" in error texts
  std::span<const FieldSpec> fields;
};

// The tokens of one node, in order, pulled by the readers below; the node's document
// outlives the cursor.
class RecordCursor {
 public:
  struct Token;

  // `text` is what the node's document was read from.
  static RecordCursor from_text(Node root, std::string_view text);
  static RecordCursor from_value(Node value);

  RecordCursor(RecordCursor&&) noexcept;
  RecordCursor& operator=(RecordCursor&&) noexcept;
  ~RecordCursor();

  std::expected<std::string, std::string> read_string();
  std::expected<bool, std::string> read_bool();
  std::expected<std::int64_t, std::string> read_i64();
  std::expected<std::uint64_t, std::string> read_u64();
  std::expected<std::vector<std::string>, std::string> read_string_list();
  Node read_node();
  // Consumes a null and says so; anything else stays unread.
  bool take_null();
  ReadResult read_record(const RecordSpec& spec, void* record);

 private:
  RecordCursor(std::vector<Token> tokens, std::string_view text, bool from_text);
  const Token& peek() const;
  void skip_value();
  std::size_t end_of(std::size_t token) const;
  std::string fail_at(std::string message, std::size_t offset) const;
  std::string fail_on(std::string message, std::size_t token) const;
  std::string invalid_type(std::size_t token, std::string_view expected) const;
  std::string too_many_elements(std::size_t count) const;

  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  std::string_view text_;
  bool from_text_;
};

ReadResult read_field(RecordCursor& cursor, std::string& out);
ReadResult read_field(RecordCursor& cursor, bool& out);
ReadResult read_field(RecordCursor& cursor, std::int64_t& out);
ReadResult read_field(RecordCursor& cursor, std::uint64_t& out);
ReadResult read_field(RecordCursor& cursor, std::vector<std::string>& out);
// The node itself, whatever it holds.
ReadResult read_field(RecordCursor& cursor, Node& out);

// A record type R makes itself readable with an ADL-visible
// `const RecordSpec& describe_record(std::type_identity<R>)`.
template <class T>
concept DescribedRecord = requires {
  { describe_record(std::type_identity<T>{}) } -> std::convertible_to<const RecordSpec&>;
};

template <DescribedRecord T>
ReadResult read_field(RecordCursor& cursor, T& out) {
  return cursor.read_record(describe_record(std::type_identity<T>{}), &out);
}

// Absent when missing or null.
template <class T>
ReadResult read_field(RecordCursor& cursor, std::optional<T>& out) {
  if (cursor.take_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto read = read_field(cursor, value); !read) return read;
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
ReadResult read_member(RecordCursor& cursor, void* record) {
  using M = member_of<decltype(Member)>;
  return read_field(cursor, static_cast<typename M::record*>(record)->*Member);
}
}  // namespace detail

// One table row: a std::optional member is optional, every other one required.
template <auto Member>
constexpr FieldSpec field(std::string_view name) {
  using T = typename detail::member_of<decltype(Member)>::type;
  return FieldSpec{name, !detail::is_optional<T>, &detail::read_member<Member>};
}

// From the document read from `text`; Node fields point into the document.
template <DescribedRecord R>
std::expected<R, std::string> read_record_text(const Document& document, std::string_view text) {
  auto cursor = RecordCursor::from_text(document.root(), text);
  R record{};
  if (auto read = read_field(cursor, record); !read)
    return std::unexpected(std::move(read.error()));
  return record;
}

template <DescribedRecord R>
std::expected<R, std::string> read_record_value(Node value) {
  auto cursor = RecordCursor::from_value(value);
  R record{};
  if (auto read = read_field(cursor, record); !read)
    return std::unexpected(std::move(read.error()));
  return record;
}

}  // namespace arko::json
