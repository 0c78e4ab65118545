/*
 * Reads one node into a record by walking the table of its fields, and phrases the error when a
 * node does not fit. FieldInput picks the object or the array path, each path calls the reader of
 * a field, and a nested record comes back through read_record with the same root and text. The
 * parsed tree is not asked for byte offsets, so a place is found in two steps: ordinal_of and
 * token_count turn a node into the number of its token, and token_end scans the text again up to
 * that token. Both steps walk from the start, and they run only once a reading has failed.
 */
#include "core/json/record_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>

#include "core/json/node_access.hpp"
#include "core/json/syntax_error.hpp"
#include "core/text/decimal.hpp"

namespace arko::json {

namespace {

using Element = simdjson::dom::element;
using Type = simdjson::dom::element_type;

// The members of an object as the value is read: ascending keys, a repeated key
// with its last value.
std::vector<simdjson::dom::key_value_pair> members_as_value(simdjson::dom::object object) {
  std::vector<simdjson::dom::key_value_pair> members(object.begin(), object.end());
  // The sort must be stable: equal keys then stay in text order, so the last of a run holds the
  // last value. {"b":1,"a":2,"b":3} sorts to a 2, b 1, b 3 and leaves a 2, b 3.
  std::ranges::stable_sort(members, {}, &simdjson::dom::key_value_pair::key);
  std::vector<simdjson::dom::key_value_pair> kept;
  kept.reserve(members.size());
  for (std::size_t at = 0; at < members.size(); ++at)
    if (at + 1 == members.size() || members[at + 1].key != members[at].key)
      kept.push_back(members[at]);
  return kept;
}

// The tokens of a value in its text: one for a scalar, its brackets, keys and the
// tokens of its items for an array or object.
std::size_t token_count(Element element) {
  // Commas and colons are not counted, and token_end skips them likewise; the two must agree or
  // every place shifts. [1,2] counts 4: two brackets and two numbers.
  std::size_t count = 1;
  if (element.type() == Type::ARRAY) {
    ++count;
    for (Element item : array_of(element)) count += token_count(item);
  } else if (element.type() == Type::OBJECT) {
    ++count;
    for (auto member : object_of(element)) count += 1 + token_count(member.value);
  }
  return count;
}

// Compares the handles bit for bit and not the values they lead to, so two equal values at
// different places of one document stay distinct.
bool same_place(Element a, Element b) {
  using Bytes = std::array<std::byte, sizeof(Element)>;
  return std::bit_cast<Bytes>(a) == std::bit_cast<Bytes>(b);
}

// How many tokens of the text come before `target`, counting from `at` (which
// `first` tokens precede); none when `target` is not inside `at`.
std::optional<std::size_t> ordinal_of(Element at, Element target, std::size_t first = 0) {
  if (same_place(at, target)) return first;
  // Steps over the opening bracket; a member's value then lies one further, behind its key. In
  // {"a":[1,2],"b":3} the array is token 2 and takes four tokens, so the key "b" is 6 and its
  // value 7.
  std::size_t next = first + 1;
  if (at.type() == Type::ARRAY) {
    for (Element item : array_of(at)) {
      if (auto found = ordinal_of(item, target, next)) return found;
      next += token_count(item);
    }
  } else if (at.type() == Type::OBJECT) {
    for (auto member : object_of(at)) {
      if (auto found = ordinal_of(member.value, target, next + 1)) return found;
      next += 1 + token_count(member.value);
    }
  }
  return std::nullopt;
}

// Where the token at `ordinal` of a well-formed text ends: behind a bracket, a
// string's closing quote or a number's or literal's last byte.
std::size_t token_end(std::string_view text, std::size_t ordinal) {
  const std::size_t n = text.size();
  auto delimiter = [](char c) {
    return is_whitespace(c) || std::string_view(",:[]{}\"").contains(c);
  };
  std::size_t at = 0;
  for (std::size_t count = 0;; ++count) {
    while (at < n && (is_whitespace(text[at]) || text[at] == ',' || text[at] == ':')) ++at;
    if (at == n) return n;
    std::size_t end = at + 1;
    if (text[at] == '"') {
      while (end < n && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, n);
    } else if (!std::string_view("[]{}").contains(text[at])) {
      while (end < n && !delimiter(text[end])) ++end;
    }
    // In {"a": 12} token 2 is the number: the brace ends at 1, the key at 4, and the number starts
    // at 6 and ends at 8, which is returned.
    if (count == ordinal) return end;
    at = end;
  }
}

template <class Number>
std::string decimal(Number number) {
  std::string out;
  text::append_decimal(out, number);
  return out;
}

// Shortest round-trip digits, placed as 12.5, 100.0, 0.0001 or 1e20: a plain decimal
// while the point falls within 16 digits, an exponent beyond.
std::string float_text(double number) {
  char buffer[64];
  // Scientific form gives one digit before the point and an explicit exponent, so digits and
  // magnitude can be taken apart: 12.5 arrives as 1.25e+01, digits 125 and exponent 1.
  auto done = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string raw(buffer, done.ptr);
  std::string sign;
  if (!raw.empty() && raw[0] == '-') {
    sign = "-";
    raw.erase(0, 1);
  }
  auto e = raw.find('e');
  if (e == std::string::npos) return sign + raw;  // inf, nan
  std::string digits = raw.substr(0, e);
  if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
  int exponent = 0;
  // from_chars takes a minus but no plus, so a plus is stepped over first; otherwise the exponent
  // would stay 0.
  std::from_chars(raw.data() + e + (raw[e + 1] == '+' ? 2 : 1), raw.data() + raw.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // A whole number is filled up with zeros and keeps ".0", which tells it from an integer: 100 has
  // the digit 1 and point 3, giving 100.0. 1e15 has point 16 and is still written out, 1e16 is
  // not.
  if (point >= length && point <= 16)
    return sign + digits + std::string(point - length, '0') + ".0";
  if (point > 0 && point <= 16) return sign + digits.substr(0, point) + "." + digits.substr(point);
  // Small numbers get their zeros back down to 0.00001, where point is -4; 0.000001 has point -5
  // and becomes 1e-6.
  if (point > -5 && point <= 0) return sign + "0." + std::string(-point, '0') + digits;
  std::string mantissa = length == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
  return sign + mantissa + "e" + std::to_string(point - 1);
}

std::string debug_quoted(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    // Tested as unsigned, because a plain char may be negative from 0x80 up and would pass for a
    // control character. Those bytes go out unchanged, so UTF-8 text stays whole.
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\u{";
          if (byte >= 0x10) out += hex[byte >> 4];
          out += hex[byte & 0xf];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string describe(Node node) {
  switch (node.kind()) {
    case Node::Kind::null:
      return "null";
    case Node::Kind::boolean:
      return std::string("boolean `") + (node.boolean() ? "true" : "false") + "`";
    case Node::Kind::string:
      return "string " + debug_quoted(node.string());
    case Node::Kind::array:
      return "sequence";
    case Node::Kind::object:
      return "map";
    case Node::Kind::number:
      break;
  }
  // A number is told by the type it was parsed as, and each unchecked get below relies on the case
  // having matched that type.
  Element element = NodeAccess::element(node);
  switch (element.type()) {
    case Type::INT64:
      return "integer `" + decimal(element.get_int64().value_unsafe()) + "`";
    case Type::UINT64:
      return "integer `" + decimal(element.get_uint64().value_unsafe()) + "`";
    default:
      return "floating point `" + float_text(element.get_double().value_unsafe()) + "`";
  }
}

// The type of a number, none for the other kinds.
std::optional<Type> number_type(Node node) {
  if (node.kind() != Node::Kind::number) return std::nullopt;
  return NodeAccess::element(node).type();
}

std::string array_text(const RecordSpec& spec) {
  auto count = spec.fields.size();
  return "struct " + std::string(spec.name) + " with " + decimal(count) +
         (count == 1 ? " element" : " elements");
}

}  // namespace

// A value that does not fit is reported where its reading stopped: behind a scalar,
// before the bracket of an array or object.
std::string FieldInput::fail_on(std::string message) const {
  if (!as_text_) return message;
  Element element = NodeAccess::element(node_);
  // The node must lie inside the root, since the ordinal is used without a test; at() keeps the
  // root for this reason. In {"a": 12} a misfit at the number gives column 8, while in {"a": [1]}
  // the array gives column 6, the bytes before its bracket.
  std::size_t end = token_end(text_, *ordinal_of(NodeAccess::element(root_), element));
  bool opening = element.type() == Type::ARRAY || element.type() == Type::OBJECT;
  return at_line_column(std::move(message), text_, opening ? end - 1 : end);
}

// For faults that belong to a token other than the node's first, such as a closing bracket. As a
// value the token number is ignored.
std::string FieldInput::fail_behind(std::string message, std::size_t token) const {
  if (!as_text_) return message;
  return at_line_column(std::move(message), text_, token_end(text_, token));
}

std::string FieldInput::invalid_type(std::string_view expected) const {
  return fail_on("invalid type: " + describe(node_) + ", expected " + std::string(expected));
}

std::string FieldInput::invalid_value(std::string_view expected) const {
  return fail_on("invalid value: " + describe(node_) + ", expected " + std::string(expected));
}

ReadResult FieldInput::read_record(const RecordSpec& spec, void* record) const {
  if (node_.is_object()) return read_object(spec, record);
  if (node_.is_array()) return read_array(spec, record);
  return std::unexpected(invalid_type("struct " + std::string(spec.name)));
}

ReadResult FieldInput::read_object(const RecordSpec& spec, void* record) const {
  const auto fields = spec.fields;
  auto object = object_of(NodeAccess::element(node_));
  // As text the members stay in their order and repeats remain, so the first fault in the text is
  // the one reported.
  auto members = as_text_ ? std::vector<simdjson::dom::key_value_pair>(object.begin(), object.end())
                          : members_as_value(object);
  std::vector<bool> seen(fields.size(), false);
  for (const auto& member : members) {
    std::size_t index = 0;
    while (index < fields.size() && fields[index].name != member.key) ++index;
    // An unknown key is skipped before the check for repeats, so it may occur more than once.
    if (index == fields.size()) continue;
    if (seen[index]) {  // only a text repeats a key
      // The key is the token right before its value. The place is the colon behind it:
      // {"a":1,"a":2} reports column 10, and the second value is not read.
      std::size_t key = *ordinal_of(NodeAccess::element(root_), member.value) - 1;
      std::size_t place = token_end(text_, key);
      while (place < text_.size() && is_whitespace(text_[place])) ++place;
      return std::unexpected(
          at_line_column("duplicate field `" + std::string(member.key) + "`", text_, place));
    }
    seen[index] = true;
    if (auto read = fields[index].read(at(NodeAccess::node(member.value)), record); !read)
      return read;
  }
  // Runs after all members, so a member that does not fit is reported before a missing field. An
  // absent optional field is left as the caller set it up, and a failed read can leave the record
  // partly filled.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].required)
      return std::unexpected(
          fail_behind("missing field `" + std::string(fields[i].name) + "`", last_token()));
  }
  return {};
}

ReadResult FieldInput::read_array(const RecordSpec& spec, void* record) const {
  const auto fields = spec.fields;
  Items items = node_.items();
  auto item = items.begin();
  Node last = node_;
  for (std::size_t i = 0; i < fields.size(); ++i, ++item) {
    // An array needs an element for every field, optional ones included; an optional field is left
    // out by writing null in its position.
    if (item == items.end())
      return std::unexpected(fail_behind(
          "invalid length " + decimal(i) + ", expected " + array_text(spec), last_token()));
    last = *item;
    if (auto read = fields[i].read(at(last), record); !read) return read;
  }
  if (item == items.end()) return {};
  if (!as_text_)
    return std::unexpected("invalid length " + decimal(items.size()) +
                           ", expected fewer elements in array");
  // The surplus element starts behind the comma that follows the last element read.
  std::size_t place = token_end(text_, at(last).last_token());
  while (place < text_.size() && (is_whitespace(text_[place]) || text_[place] == ',')) ++place;
  // One byte into the surplus element: in [1,2,3] read for two fields, the 2 ends at 4, the 3
  // starts at 5, and column 6 is reported.
  return std::unexpected(
      at_line_column("trailing characters", text_, std::min(place + 1, text_.size())));
}

// The last token of the node in the text: a scalar, or its closing bracket.
std::size_t FieldInput::last_token() const {
  // Without a text there are no tokens to number; callers hand the 0 to fail_behind, which then
  // ignores it.
  if (!as_text_) return 0;
  Element element = NodeAccess::element(node_);
  return *ordinal_of(NodeAccess::element(root_), element) + token_count(element) - 1;
}

ReadResult read_field(const FieldInput& input, std::string& out) {
  if (!input.node().is_string()) return std::unexpected(input.invalid_type("a string"));
  out = input.node().string();
  return {};
}

ReadResult read_field(const FieldInput& input, bool& out) {
  if (!input.node().is_boolean()) return std::unexpected(input.invalid_type("a boolean"));
  out = input.node().boolean();
  return {};
}

ReadResult read_field(const FieldInput& input, std::int64_t& out) {
  auto type = number_type(input.node());
  // simdjson keeps an integer as unsigned only beyond the signed range.
  if (type == Type::UINT64) return std::unexpected(input.invalid_value("i64"));
  // Also catches numbers parsed as floating point, so 1.0 is refused, and nodes that are no
  // number, whose type is empty and equals no type.
  if (type != Type::INT64) return std::unexpected(input.invalid_type("i64"));
  out = NodeAccess::element(input.node()).get_int64().value_unsafe();
  return {};
}

ReadResult read_field(const FieldInput& input, std::uint64_t& out) {
  auto type = number_type(input.node());
  if (type == Type::UINT64) {
    out = NodeAccess::element(input.node()).get_uint64().value_unsafe();
    return {};
  }
  if (type != Type::INT64) return std::unexpected(input.invalid_type("u64"));
  // Integers within the signed range arrive as INT64 even when positive, so both types have to be
  // accepted; only the sign decides here, and -1 is an invalid value rather than an invalid type.
  std::int64_t number = NodeAccess::element(input.node()).get_int64().value_unsafe();
  if (number < 0) return std::unexpected(input.invalid_value("u64"));
  out = static_cast<std::uint64_t>(number);
  return {};
}

ReadResult read_field(const FieldInput& input, std::vector<std::string>& out) {
  if (!input.node().is_array()) return std::unexpected(input.invalid_type("a sequence"));
  Items items = input.node().items();
  // Old contents go only once the node is known to be an array. A misfit inside leaves the items
  // read so far in place.
  out.clear();
  out.reserve(items.size());
  for (Node item : items) {
    // The input is moved to the item, so the error names and places that item and not the whole
    // array.
    if (!item.is_string()) return std::unexpected(input.at(item).invalid_type("a string"));
    out.emplace_back(item.string());
  }
  return {};
}

ReadResult read_field(const FieldInput& input, Node& out) {
  // Takes null like any other node, so a required field of this type fails only when its key or
  // element is absent.
  out = input.node();
  return {};
}

}  // namespace arko::json
