#include "core/json/record_reader.hpp"

#include <algorithm>
#include <charconv>

#include "core/json/node_access.hpp"
#include "core/json/syntax_error.hpp"

namespace arko::json {

struct RecordCursor::Token {
  enum class Kind : std::uint8_t {
    begin_object,
    key,
    end_object,
    begin_array,
    end_array,
    scalar,
  };
  Kind kind;
  Node node;              // the value a scalar or an opening starts
  std::string_view key;   // a key, inside the document
  std::size_t count = 0;  // elements of an array
};

using Token = RecordCursor::Token;
using Kind = Token::Kind;

namespace {

using Element = simdjson::dom::element;
using Type = simdjson::dom::element_type;

// The members of an object as the value is read: ascending keys, a repeated key
// with its last value.
std::vector<simdjson::dom::key_value_pair> members_as_value(simdjson::dom::object object) {
  std::vector<simdjson::dom::key_value_pair> members(object.begin(), object.end());
  std::ranges::stable_sort(members, {}, &simdjson::dom::key_value_pair::key);
  std::vector<simdjson::dom::key_value_pair> kept;
  kept.reserve(members.size());
  for (std::size_t at = 0; at < members.size(); ++at)
    if (at + 1 == members.size() || members[at + 1].key != members[at].key)
      kept.push_back(members[at]);
  return kept;
}

// The tokens in the order of the text (every member, repeated keys too), or in the
// order of the value.
void tokens_of(Element element, bool as_text, std::vector<Token>& out) {
  switch (element.type()) {
    case Type::OBJECT: {
      out.push_back({Kind::begin_object, NodeAccess::node(element), {}});
      auto add = [&](const simdjson::dom::key_value_pair& member) {
        out.push_back({Kind::key, {}, member.key});
        tokens_of(member.value, as_text, out);
      };
      if (as_text) {
        for (auto member : object_of(element)) add(member);
      } else {
        for (const auto& member : members_as_value(object_of(element))) add(member);
      }
      out.push_back({Kind::end_object, {}, {}});
      return;
    }
    case Type::ARRAY: {
      auto items = array_of(element);
      out.push_back({Kind::begin_array, NodeAccess::node(element), {}, items.size()});
      for (Element item : items) tokens_of(item, as_text, out);
      out.push_back({Kind::end_array, {}, {}});
      return;
    }
    default:
      out.push_back({Kind::scalar, NodeAccess::node(element), {}});
  }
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
    if (count == ordinal) return end;
    at = end;
  }
}

template <class Number>
std::string decimal(Number number) {
  char buffer[32];
  auto done = std::to_chars(buffer, buffer + sizeof buffer, number);
  return std::string(buffer, done.ptr);
}

// Shortest round-trip digits, placed as 12.5, 100.0, 0.0001 or 1e20: a plain decimal
// while the point falls within 16 digits, an exponent beyond.
std::string float_text(double number) {
  char buffer[64];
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
  std::from_chars(raw.data() + e + (raw[e + 1] == '+' ? 2 : 1), raw.data() + raw.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  if (point >= length && point <= 16)
    return sign + digits + std::string(point - length, '0') + ".0";
  if (point > 0 && point <= 16) return sign + digits.substr(0, point) + "." + digits.substr(point);
  if (point > -5 && point <= 0) return sign + "0." + std::string(-point, '0') + digits;
  std::string mantissa = length == 1 ? digits : digits.substr(0, 1) + "." + digits.substr(1);
  return sign + mantissa + "e" + std::to_string(point - 1);
}

std::string debug_quoted(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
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

std::string describe(const Token& token) {
  if (token.kind == Kind::begin_array) return "sequence";
  if (token.kind != Kind::scalar) return "map";
  if (NodeAccess::is_null_node(token.node)) return "null";
  Element element = NodeAccess::element(token.node);
  switch (element.type()) {
    case Type::NULL_VALUE:
      return "null";
    case Type::BOOL:
      return std::string("boolean `") + (element.get_bool().value_unsafe() ? "true" : "false") +
             "`";
    case Type::INT64:
      return "integer `" + decimal(element.get_int64().value_unsafe()) + "`";
    case Type::UINT64:
      return "integer `" + decimal(element.get_uint64().value_unsafe()) + "`";
    case Type::DOUBLE:
      return "floating point `" + float_text(element.get_double().value_unsafe()) + "`";
    default:
      return "string " + debug_quoted(element.get_string().value_unsafe());
  }
}

// The type of a scalar token, none for the others.
std::optional<Type> scalar_type(const Token& token) {
  if (token.kind != Kind::scalar) return std::nullopt;
  if (NodeAccess::is_null_node(token.node)) return Type::NULL_VALUE;
  return NodeAccess::element(token.node).type();
}

std::string array_text(const RecordSpec& spec) {
  auto count = spec.fields.size();
  return "struct " + std::string(spec.name) + " with " + decimal(count) +
         (count == 1 ? " element" : " elements");
}

}  // namespace

RecordCursor::RecordCursor(std::vector<Token> tokens, std::string_view text, bool from_text)
    : tokens_(std::move(tokens)), text_(text), from_text_(from_text) {}
RecordCursor::RecordCursor(RecordCursor&&) noexcept = default;
RecordCursor& RecordCursor::operator=(RecordCursor&&) noexcept = default;
RecordCursor::~RecordCursor() = default;

RecordCursor RecordCursor::from_text(Node root, std::string_view text) {
  std::vector<Token> tokens;
  tokens_of(NodeAccess::element(root), true, tokens);
  return RecordCursor(std::move(tokens), text, true);
}

RecordCursor RecordCursor::from_value(Node value) {
  std::vector<Token> tokens;
  if (NodeAccess::is_null_node(value))
    tokens.push_back({Kind::scalar, {}, {}});
  else
    tokens_of(NodeAccess::element(value), false, tokens);
  return RecordCursor(std::move(tokens), {}, false);
}

const Token& RecordCursor::peek() const {
  return tokens_[next_];
}

// Taken from the text only when an error needs it: the tokens of the text and of the
// document come in the same order.
std::size_t RecordCursor::end_of(std::size_t token) const {
  return token_end(text_, token);
}

std::string RecordCursor::fail_at(std::string message, std::size_t offset) const {
  if (!from_text_) return message;
  return at_line_column(std::move(message), text_, offset);
}

// A value that does not fit is reported where its reading stopped: behind a scalar,
// before the bracket of an array or object.
std::string RecordCursor::fail_on(std::string message, std::size_t token) const {
  if (!from_text_) return message;
  Kind kind = tokens_[token].kind;
  bool opening = kind == Kind::begin_array || kind == Kind::begin_object;
  std::size_t end = end_of(token);
  return fail_at(std::move(message), opening && end > 0 ? end - 1 : end);
}

std::string RecordCursor::invalid_type(std::size_t token, std::string_view expected) const {
  return fail_on(
      "invalid type: " + describe(tokens_[token]) + ", expected " + std::string(expected), token);
}

std::string RecordCursor::too_many_elements(std::size_t count) const {
  if (!from_text_) return "invalid length " + decimal(count) + ", expected fewer elements in array";
  // The surplus element starts behind the comma that follows the last element read.
  std::size_t at = end_of(next_ - 1);
  while (at < text_.size() && (is_whitespace(text_[at]) || text_[at] == ',')) ++at;
  return fail_at("trailing characters", std::min(at + 1, text_.size()));
}

void RecordCursor::skip_value() {
  std::size_t depth = 0;
  do {
    Kind kind = tokens_[next_++].kind;
    if (kind == Kind::begin_array || kind == Kind::begin_object) ++depth;
    if (kind == Kind::end_array || kind == Kind::end_object) --depth;
  } while (depth > 0);
}

bool RecordCursor::take_null() {
  if (scalar_type(peek()) != Type::NULL_VALUE) return false;
  ++next_;
  return true;
}

std::expected<std::string, std::string> RecordCursor::read_string() {
  if (scalar_type(peek()) != Type::STRING) return std::unexpected(invalid_type(next_, "a string"));
  return std::string(NodeAccess::element(tokens_[next_++].node).get_string().value_unsafe());
}

std::expected<bool, std::string> RecordCursor::read_bool() {
  if (scalar_type(peek()) != Type::BOOL) return std::unexpected(invalid_type(next_, "a boolean"));
  return NodeAccess::element(tokens_[next_++].node).get_bool().value_unsafe();
}

std::expected<std::int64_t, std::string> RecordCursor::read_i64() {
  auto type = scalar_type(peek());
  // simdjson keeps an integer as unsigned only beyond the signed range.
  if (type == Type::UINT64)
    return std::unexpected(fail_on("invalid value: " + describe(peek()) + ", expected i64", next_));
  if (type != Type::INT64) return std::unexpected(invalid_type(next_, "i64"));
  return NodeAccess::element(tokens_[next_++].node).get_int64().value_unsafe();
}

std::expected<std::uint64_t, std::string> RecordCursor::read_u64() {
  auto type = scalar_type(peek());
  Element element = NodeAccess::element(peek().node);
  if (type == Type::UINT64) {
    ++next_;
    return element.get_uint64().value_unsafe();
  }
  if (type != Type::INT64) return std::unexpected(invalid_type(next_, "u64"));
  std::int64_t number = element.get_int64().value_unsafe();
  if (number < 0)
    return std::unexpected(fail_on("invalid value: " + describe(peek()) + ", expected u64", next_));
  ++next_;
  return static_cast<std::uint64_t>(number);
}

std::expected<std::vector<std::string>, std::string> RecordCursor::read_string_list() {
  const Token& open = peek();
  if (open.kind != Kind::begin_array) return std::unexpected(invalid_type(next_, "a sequence"));
  ++next_;
  std::vector<std::string> list;
  list.reserve(open.count);
  while (peek().kind != Kind::end_array) {
    auto element = read_string();
    if (!element) return std::unexpected(std::move(element.error()));
    list.push_back(std::move(*element));
  }
  ++next_;
  return list;
}

Node RecordCursor::read_node() {
  Node node = peek().node;
  skip_value();
  return node;
}

ReadResult RecordCursor::read_record(const RecordSpec& spec, void* record) {
  const std::size_t opening = next_;
  const Token& open = peek();
  const auto fields = spec.fields;

  if (open.kind == Kind::begin_object) {
    ++next_;
    std::vector<bool> seen(fields.size(), false);
    while (peek().kind == Kind::key) {
      const std::size_t key_token = next_++;
      std::string_view key = tokens_[key_token].key;
      std::size_t index = 0;
      while (index < fields.size() && fields[index].name != key) ++index;
      if (index == fields.size()) {
        skip_value();
        continue;
      }
      if (seen[index]) {
        std::size_t at = end_of(key_token);
        while (at < text_.size() && is_whitespace(text_[at])) ++at;
        return std::unexpected(fail_at("duplicate field `" + std::string(key) + "`", at));
      }
      seen[index] = true;
      if (auto read = fields[index].read(*this, record); !read) return read;
    }
    const std::size_t close = next_++;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].required)
        return std::unexpected(
            fail_at("missing field `" + std::string(fields[i].name) + "`", end_of(close)));
    }
    return {};
  }

  if (open.kind == Kind::begin_array) {
    const std::size_t count = open.count;
    ++next_;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (peek().kind == Kind::end_array) {
        const std::size_t close = next_++;
        return std::unexpected(fail_at(
            "invalid length " + decimal(i) + ", expected " + array_text(spec), end_of(close)));
      }
      if (auto read = fields[i].read(*this, record); !read) return read;
    }
    if (peek().kind != Kind::end_array) return std::unexpected(too_many_elements(count));
    ++next_;
    return {};
  }

  return std::unexpected(invalid_type(opening, "struct " + std::string(spec.name)));
}

ReadResult read_field(RecordCursor& cursor, std::string& out) {
  auto value = cursor.read_string();
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

ReadResult read_field(RecordCursor& cursor, bool& out) {
  auto value = cursor.read_bool();
  if (!value) return std::unexpected(std::move(value.error()));
  out = *value;
  return {};
}

ReadResult read_field(RecordCursor& cursor, std::int64_t& out) {
  auto value = cursor.read_i64();
  if (!value) return std::unexpected(std::move(value.error()));
  out = *value;
  return {};
}

ReadResult read_field(RecordCursor& cursor, std::uint64_t& out) {
  auto value = cursor.read_u64();
  if (!value) return std::unexpected(std::move(value.error()));
  out = *value;
  return {};
}

ReadResult read_field(RecordCursor& cursor, std::vector<std::string>& out) {
  auto value = cursor.read_string_list();
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

ReadResult read_field(RecordCursor& cursor, Node& out) {
  out = cursor.read_node();
  return {};
}

}  // namespace arko::json
