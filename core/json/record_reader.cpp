#include "core/json/record_reader.hpp"

#include <charconv>
#include <limits>

#include "core/json/one_pass.hpp"

namespace arko::json {

struct RecordCursor::Token {
  enum class Kind : std::uint8_t {
    begin_object,
    key,
    end_object,
    begin_array,
    end_array,
    null,
    boolean,
    signed_integer,
    unsigned_integer,
    floating,
    string,
  };
  Token(Kind k) : kind(k) {}  // NOLINT: tokens are built from their kind
  Kind kind;
  bool boolean = false;
  std::int64_t signed_value = 0;
  std::uint64_t unsigned_value = 0;
  double float_value = 0;
  std::string text;       // a key or a string
  std::size_t end = 0;    // from text: bytes read once the token is complete
  std::size_t count = 0;  // from a value: elements of an array
};

using Token = RecordCursor::Token;
using Kind = Token::Kind;

namespace {

// Keeps every event as a token with the offset behind it.
struct TokenRecorder {
  std::vector<Token>& tokens;

  void push(Token token, std::size_t end) {
    token.end = end;
    tokens.push_back(std::move(token));
  }
  void null(std::size_t end) { push({Kind::null}, end); }
  void boolean(bool value, std::size_t end) {
    Token token{Kind::boolean};
    token.boolean = value;
    push(std::move(token), end);
  }
  void signed_integer(std::int64_t value, std::size_t end) {
    Token token{Kind::signed_integer};
    token.signed_value = value;
    push(std::move(token), end);
  }
  void unsigned_integer(std::uint64_t value, std::size_t end) {
    Token token{Kind::unsigned_integer};
    token.unsigned_value = value;
    push(std::move(token), end);
  }
  void floating(double value, std::size_t end) {
    Token token{Kind::floating};
    token.float_value = value;
    push(std::move(token), end);
  }
  void string(std::string& value, std::size_t end) {
    Token token{Kind::string};
    token.text = std::move(value);
    push(std::move(token), end);
  }
  void key(std::string& value, std::size_t end) {
    Token token{Kind::key};
    token.text = std::move(value);
    push(std::move(token), end);
  }
  void open(bool is_array, std::size_t end) {
    push({is_array ? Kind::begin_array : Kind::begin_object}, end);
  }
  void close(bool is_array, std::size_t end) {
    push({is_array ? Kind::end_array : Kind::end_object}, end);
  }
};

void tokens_of(const Value& value, std::vector<Token>& out) {
  switch (value.type()) {
    case Value::value_t::object:
      out.push_back({Kind::begin_object});
      for (const auto& [key, member] : value.items()) {
        Token name{Kind::key};
        name.text = key;
        out.push_back(std::move(name));
        tokens_of(member, out);
      }
      out.push_back({Kind::end_object});
      return;
    case Value::value_t::array: {
      Token open{Kind::begin_array};
      open.count = value.size();
      out.push_back(std::move(open));
      for (const auto& element : value) tokens_of(element, out);
      out.push_back({Kind::end_array});
      return;
    }
    case Value::value_t::boolean: {
      Token token{Kind::boolean};
      token.boolean = value.get<bool>();
      out.push_back(std::move(token));
      return;
    }
    case Value::value_t::number_integer: {
      Token token{Kind::signed_integer};
      token.signed_value = value.get<std::int64_t>();
      out.push_back(std::move(token));
      return;
    }
    case Value::value_t::number_unsigned: {
      Token token{Kind::unsigned_integer};
      token.unsigned_value = value.get<std::uint64_t>();
      out.push_back(std::move(token));
      return;
    }
    case Value::value_t::number_float: {
      Token token{Kind::floating};
      token.float_value = value.get<double>();
      out.push_back(std::move(token));
      return;
    }
    case Value::value_t::string: {
      Token token{Kind::string};
      token.text = value.get_ref<const std::string&>();
      out.push_back(std::move(token));
      return;
    }
    default:
      out.push_back({Kind::null});
      return;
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
  switch (token.kind) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return std::string("boolean `") + (token.boolean ? "true" : "false") + "`";
    case Kind::signed_integer:
      return "integer `" + decimal(token.signed_value) + "`";
    case Kind::unsigned_integer:
      return "integer `" + decimal(token.unsigned_value) + "`";
    case Kind::floating:
      return "floating point `" + float_text(token.float_value) + "`";
    case Kind::string:
      return "string " + debug_quoted(token.text);
    case Kind::begin_array:
      return "sequence";
    default:
      return "map";
  }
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

std::expected<RecordCursor, std::string> RecordCursor::from_text(std::string_view text) {
  std::vector<Token> tokens;
  tokens.reserve(text.size() / 8 + 4);
  TokenRecorder recorder{tokens};
  if (auto read = one_pass::read(text, recorder); !read)
    return std::unexpected(std::move(read.error()));
  return RecordCursor(std::move(tokens), text, true);
}

RecordCursor RecordCursor::from_value(const Value& value) {
  std::vector<Token> tokens;
  tokens_of(value, tokens);
  return RecordCursor(std::move(tokens), {}, false);
}

const Token& RecordCursor::peek() const {
  return tokens_[next_];
}

std::string RecordCursor::fail_at(std::string message, std::size_t offset) const {
  if (!from_text_) return message;
  return one_pass::at_line_column(std::move(message), text_, offset);
}

// A value that does not fit is reported where its reading stopped: behind a scalar,
// before the bracket of an array or object.
std::string RecordCursor::fail_on(std::string message, const Token& token) const {
  bool opening = token.kind == Kind::begin_array || token.kind == Kind::begin_object;
  return fail_at(std::move(message), opening && token.end > 0 ? token.end - 1 : token.end);
}

std::string RecordCursor::invalid_type(const Token& token, std::string_view expected) const {
  return fail_on("invalid type: " + describe(token) + ", expected " + std::string(expected), token);
}

std::string RecordCursor::too_many_elements(std::size_t count) const {
  if (!from_text_) return "invalid length " + decimal(count) + ", expected fewer elements in array";
  // The surplus element starts behind the comma that follows the last element read.
  std::size_t at = tokens_[next_ - 1].end;
  while (at < text_.size() && (one_pass::is_whitespace(text_[at]) || text_[at] == ',')) ++at;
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
  if (peek().kind != Kind::null) return false;
  ++next_;
  return true;
}

std::expected<std::string, std::string> RecordCursor::read_string() {
  const Token& token = peek();
  if (token.kind != Kind::string) return std::unexpected(invalid_type(token, "a string"));
  ++next_;
  return token.text;
}

std::expected<bool, std::string> RecordCursor::read_bool() {
  const Token& token = peek();
  if (token.kind != Kind::boolean) return std::unexpected(invalid_type(token, "a boolean"));
  ++next_;
  return token.boolean;
}

std::expected<std::int64_t, std::string> RecordCursor::read_i64() {
  const Token& token = peek();
  if (token.kind == Kind::signed_integer) {
    ++next_;
    return token.signed_value;
  }
  if (token.kind == Kind::unsigned_integer) {
    if (token.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected(
          fail_on("invalid value: " + describe(token) + ", expected i64", token));
    ++next_;
    return static_cast<std::int64_t>(token.unsigned_value);
  }
  return std::unexpected(invalid_type(token, "i64"));
}

std::expected<std::uint64_t, std::string> RecordCursor::read_u64() {
  const Token& token = peek();
  if (token.kind == Kind::unsigned_integer) {
    ++next_;
    return token.unsigned_value;
  }
  if (token.kind == Kind::signed_integer) {
    if (token.signed_value < 0)
      return std::unexpected(
          fail_on("invalid value: " + describe(token) + ", expected u64", token));
    ++next_;
    return static_cast<std::uint64_t>(token.signed_value);
  }
  return std::unexpected(invalid_type(token, "u64"));
}

std::expected<std::vector<std::string>, std::string> RecordCursor::read_string_list() {
  const Token& open = peek();
  if (open.kind != Kind::begin_array) return std::unexpected(invalid_type(open, "a sequence"));
  ++next_;
  std::vector<std::string> list;
  while (peek().kind != Kind::end_array) {
    auto element = read_string();
    if (!element) return std::unexpected(std::move(element.error()));
    list.push_back(std::move(*element));
  }
  ++next_;
  return list;
}

// Inside a plain value a repeated key keeps its last value.
std::expected<Value, std::string> RecordCursor::read_value() {
  const Token& token = tokens_[next_++];
  switch (token.kind) {
    case Kind::null:
      return Value(nullptr);
    case Kind::boolean:
      return Value(token.boolean);
    case Kind::signed_integer:
      return Value(token.signed_value);
    case Kind::unsigned_integer:
      return Value(token.unsigned_value);
    case Kind::floating:
      return Value(token.float_value);
    case Kind::string:
      return Value(token.text);
    case Kind::begin_array: {
      Value array = Value::array();
      while (peek().kind != Kind::end_array) array.push_back(*read_value());
      ++next_;
      return array;
    }
    default: {
      Value object = Value::object();
      while (peek().kind != Kind::end_object) {
        std::string key = tokens_[next_++].text;
        object[key] = *read_value();
      }
      ++next_;
      return object;
    }
  }
}

ReadResult RecordCursor::read_record(const RecordSpec& spec, void* record) {
  const Token& open = peek();
  const auto fields = spec.fields;

  if (open.kind == Kind::begin_object) {
    ++next_;
    std::vector<bool> seen(fields.size(), false);
    while (peek().kind == Kind::key) {
      const Token& key = tokens_[next_++];
      std::size_t index = 0;
      while (index < fields.size() && fields[index].name != key.text) ++index;
      if (index == fields.size()) {
        skip_value();
        continue;
      }
      if (seen[index]) {
        std::size_t at = key.end;
        while (at < text_.size() && one_pass::is_whitespace(text_[at])) ++at;
        return std::unexpected(fail_at("duplicate field `" + key.text + "`", at));
      }
      seen[index] = true;
      if (auto read = fields[index].read(*this, record); !read) return read;
    }
    const Token& close = tokens_[next_++];
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!seen[i] && fields[i].required)
        return std::unexpected(
            fail_at("missing field `" + std::string(fields[i].name) + "`", close.end));
    }
    return {};
  }

  if (open.kind == Kind::begin_array) {
    ++next_;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (peek().kind == Kind::end_array) {
        const Token& close = tokens_[next_++];
        return std::unexpected(
            fail_at("invalid length " + decimal(i) + ", expected " + array_text(spec), close.end));
      }
      if (auto read = fields[i].read(*this, record); !read) return read;
    }
    if (peek().kind != Kind::end_array) return std::unexpected(too_many_elements(open.count));
    ++next_;
    return {};
  }

  return std::unexpected(invalid_type(open, "struct " + std::string(spec.name)));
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

ReadResult read_field(RecordCursor& cursor, Value& out) {
  auto value = cursor.read_value();
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

}  // namespace arko::json
