#include "core/json/syntax_error.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "core/text/utf8.hpp"

namespace arko::json {

std::string at_line_column(std::string message, std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  auto head = text.substr(0, offset);
  auto line = 1 + std::ranges::count(head, '\n');
  auto line_start = head.rfind('\n');
  auto column = line_start == std::string_view::npos ? offset : offset - line_start - 1;
  message += " at line ";
  message += std::to_string(line);
  message += " column ";
  message += std::to_string(column);
  return message;
}

namespace {

// A fault inside a token is told behind the byte that shows it, the end of input
// counting as one byte; an unexpected token behind its first byte.

std::size_t skip_whitespace(std::string_view text, std::size_t i) {
  while (i < text.size() && is_whitespace(text[i])) ++i;
  return i;
}

char last_non_whitespace_before(std::string_view text, std::size_t offset) {
  auto end = text.substr(0, std::min(offset, text.size())).find_last_not_of(" \t\n\r");
  return end == std::string_view::npos ? '\0' : text[end];
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

enum class StringFault {
  none,
  open,       // the text ends where the next character of the string would be
  cut_short,  // the text ends inside an escape or a UTF-8 sequence
  control,
  escape,
  lone_leading_surrogate,
  code_point,
};

// A string token: its fault, and behind which byte it shows (behind the closing
// quote when there is none).
struct StringScan {
  StringFault fault;
  std::size_t at;
};

StringScan scan_string(std::string_view text, std::size_t start) {
  const std::size_t n = text.size();
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads \uXXXX whose digits start at i: the code point, or a fault behind its byte.
  struct Hex {
    long value;
    StringScan fault;
  };
  auto hex4 = [&](std::size_t i) -> Hex {
    long value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      if (i + k >= n) return {-1, {StringFault::cut_short, n + 1}};
      char c = text[i + k];
      if (!is_hex(c)) return {-1, {StringFault::escape, i + k + 1}};
      value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return {value, {}};
  };
  std::size_t i = start + 1;
  for (;;) {
    if (i >= n) return {StringFault::open, n + 1};
    unsigned char c = byte(i);
    if (c == '"') return {StringFault::none, i + 1};
    if (c < 0x20) return {StringFault::control, i + 1};
    if (c == '\\') {
      if (i + 1 >= n) return {StringFault::cut_short, n + 1};
      char e = text[i + 1];
      if (std::string_view("\"\\/bfnrt").contains(e)) {
        i += 2;
        continue;
      }
      if (e != 'u') return {StringFault::escape, i + 2};
      Hex first = hex4(i + 2);
      if (first.value < 0) return first.fault;
      i += 6;
      if (first.value >= 0xDC00 && first.value <= 0xDFFF) return {StringFault::code_point, i};
      if (first.value >= 0xD800 && first.value <= 0xDBFF) {
        if (i >= n) return {StringFault::cut_short, n + 1};
        if (text[i] != '\\') return {StringFault::lone_leading_surrogate, i + 1};
        if (i + 1 >= n) return {StringFault::cut_short, n + 1};
        if (text[i + 1] != 'u') return {StringFault::lone_leading_surrogate, i + 2};
        Hex second = hex4(i + 2);
        if (second.value < 0) return second.fault;
        i += 6;
        if (second.value < 0xDC00 || second.value > 0xDFFF)
          return {StringFault::lone_leading_surrogate, i};
      }
      continue;
    }
    if (c < 0x80) {
      ++i;
      continue;
    }
    auto sequence = text::utf8_sequence_at(text, i);
    if (sequence.truncated) return {StringFault::cut_short, n + 1};
    if (!sequence.valid) {
      bool bad_lead = c < 0xC2 || c > 0xF4;
      return {StringFault::code_point, i + (bad_lead ? 1 : sequence.length + 1)};
    }
    i += sequence.length;
  }
}

// A number token: well formed up to `end`, or not, with the byte that shows it at
// `end` (the text's size when it ends first).
struct NumberScan {
  bool ok;
  std::size_t end;
  bool integer;
};

NumberScan scan_number(std::string_view text, std::size_t i) {
  auto digit = [&](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  auto fault = [&](std::size_t at) { return NumberScan{false, std::min(at, text.size()), false}; };
  if (i < text.size() && text[i] == '-') ++i;
  if (!digit(i)) return fault(i);
  if (text[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  bool integer = true;
  if (i < text.size() && text[i] == '.') {
    integer = false;
    if (!digit(++i)) return fault(i);
    while (digit(i)) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    integer = false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digit(i)) return fault(i);
    while (digit(i)) ++i;
  }
  return {true, i, integer};
}

// Whether a well-formed integer fits a 64-bit integer, signed when negative.
bool fits_64_bits(std::string_view number) {
  bool negative = number.starts_with('-');
  std::string_view digits = number.substr(negative ? 1 : 0);
  std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
  return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

bool overflows_double(std::string_view number) {
  return std::isinf(std::strtod(std::string(number).c_str(), nullptr));
}

// One token of the text.
struct Token {
  enum class Kind {
    end,
    open_array,
    close_array,
    open_object,
    close_object,
    comma,
    colon,
    string,
    literal,
    number,
    fault
  };
  Kind kind;
  std::size_t start;
  std::size_t end;  // behind the token; for a fault, behind the byte that shows it
  bool integer = false;
};

Token next_token(std::string_view text, std::size_t at) {
  using Kind = Token::Kind;
  const std::size_t n = text.size();
  std::size_t i = skip_whitespace(text, at);
  if (i == n) return {Kind::end, i, n + 1};
  auto single = [&](Kind kind) { return Token{kind, i, i + 1}; };
  switch (text[i]) {
    case '[':
      return single(Kind::open_array);
    case ']':
      return single(Kind::close_array);
    case '{':
      return single(Kind::open_object);
    case '}':
      return single(Kind::close_object);
    case ',':
      return single(Kind::comma);
    case ':':
      return single(Kind::colon);
    case '"': {
      auto scan = scan_string(text, i);
      return {scan.fault == StringFault::none ? Kind::string : Kind::fault, i, scan.at};
    }
    case 't':
    case 'f':
    case 'n': {
      std::string_view literal = text[i] == 't' ? "true" : text[i] == 'f' ? "false" : "null";
      for (std::size_t k = 1; k < literal.size(); ++k) {
        if (i + k >= n) return {Kind::fault, i, n + 1};
        if (text[i + k] != literal[k]) return {Kind::fault, i, i + k + 1};
      }
      return {Kind::literal, i, i + literal.size()};
    }
    default:
      break;
  }
  if (text[i] == '-' || (text[i] >= '0' && text[i] <= '9')) {
    auto scan = scan_number(text, i);
    if (!scan.ok) return {Kind::fault, i, scan.end + 1};
    return {Kind::number, i, scan.end, scan.integer};
  }
  return {Kind::fault, i, i + 1};
}

// What is expected next.
enum class Expect : std::uint8_t {
  value,      // the first value, or one inside an array or behind a colon
  key,        // an object's key (or its end right after the brace)
  colon,      // behind a key
  separator,  // a comma or the end, behind a value inside a container
  done,       // the first value is complete
};

// Reads the text token by token; at the first fault it says what was expected there
// and what was found.
class Scanner {
 public:
  Scanner(std::string_view text, SyntaxCheck& check) : text_(text), check_(check) {
    containers_.reserve(16);
  }

  // The description of the fault, none when the text is one value.
  std::optional<std::string> read() {
    for (std::size_t at = 0;;) {
      Token token = next_token(text_, at);
      if (expect_ == Expect::done) {
        if (token.kind == Kind::end) return std::nullopt;
        return trailing_characters();
      }
      if (token.kind == Kind::end) return at_line_column(eof(), text_, text_.size());
      if (token.kind == Kind::fault) return fault_in(token);
      if (auto fault = take(token)) return fault;
      at = token.end;
    }
  }

 private:
  using Kind = Token::Kind;

  std::optional<std::string> take(const Token& token) {
    const bool after_comma = std::exchange(after_comma_, false);
    switch (expect_) {
      case Expect::value:
        return take_value(token, after_comma);
      case Expect::key:
        if (token.kind == Kind::string) {
          expect_ = Expect::colon;
          return std::nullopt;
        }
        // Only right behind the brace may the object end.
        if (token.kind == Kind::close_object && !after_comma) return close(token);
        return unexpected(token);
      case Expect::colon:
        if (token.kind != Kind::colon) return unexpected(token);
        expect_ = Expect::value;
        return std::nullopt;
      default:  // separator
        if (token.kind == Kind::comma) {
          expect_ = containers_.back() ? Expect::value : Expect::key;
          after_comma_ = true;
          return std::nullopt;
        }
        if (token.kind == (containers_.back() ? Kind::close_array : Kind::close_object))
          return close(token);
        return unexpected(token);
    }
  }

  std::optional<std::string> take_value(const Token& token, bool after_comma) {
    switch (token.kind) {
      case Kind::open_array:
      case Kind::open_object:
        if (containers_.size() == max_depth)
          return at_line_column("recursion limit exceeded", text_, token.end);
        containers_.push_back(token.kind == Kind::open_array);
        expect_ = containers_.back() ? Expect::value : Expect::key;
        return std::nullopt;
      case Kind::close_array:
        // Only right behind the bracket may the array end.
        if (after_comma || containers_.empty() || !containers_.back()) return unexpected(token);
        return close(token);
      case Kind::string:
        return after_value(token, false);
      case Kind::literal:
        return after_value(token, true);
      case Kind::number:
        return take_number(token);
      default:
        return unexpected(token);
    }
  }

  std::optional<std::string> take_number(const Token& token) {
    std::string_view number = text_.substr(token.start, token.end - token.start);
    bool wide = token.integer && !fits_64_bits(number);
    if ((!token.integer || wide) && overflows_double(number))
      return at_line_column("number out of range", text_, token.end);
    if (wide) check_.wide_integer_ends.push_back(token.end);
    return after_value(token, true);
  }

  std::optional<std::string> close(const Token& token) {
    containers_.pop_back();
    return after_value(token, false);
  }

  std::optional<std::string> after_value(const Token& token, bool scalar) {
    expect_ = containers_.empty() ? Expect::done : Expect::separator;
    end_ = token.end;
    top_scalar_ = scalar;
    return std::nullopt;
  }

  // A complete token where another was expected.
  std::string unexpected(const Token& token) const {
    return at_line_column(expectation(token.start), text_, token.start + 1);
  }

  // A token that is no token: told behind the byte that shows it.
  std::string fault_in(const Token& token) const {
    const std::size_t n = text_.size();
    const bool at_eof = token.end > n;
    const char first = text_[token.start];
    auto at_fault = [&](std::string message) {
      return at_line_column(std::move(message), text_, token.end);
    };
    if (first == '"') {
      switch (scan_string(text_, token.start).fault) {
        case StringFault::open:
          return at_line_column("EOF while parsing a string", text_, n);
        case StringFault::control:
          return at_fault("control character (\\u0000-\\u001F) found while parsing a string");
        case StringFault::escape:
          return at_fault("invalid escape");
        case StringFault::lone_leading_surrogate:
          return at_fault("lone leading surrogate in hex escape");
        case StringFault::code_point:
          return at_fault("invalid unicode code point");
        default:  // cut short
          return at_line_column("EOF while parsing a value", text_, n);
      }
    }
    if (at_eof) return at_line_column("EOF while parsing a value", text_, n);
    if (first == '-' || (first >= '0' && first <= '9')) return at_fault("invalid number");
    // A literal gone wrong on a letter counts from its start, else from the fault.
    auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    std::size_t start = token.end - 1;
    if (letter(text_[start]) && std::string_view("tfn").contains(first)) start = token.start;
    return at_fault(expectation(start));
  }

  // What was expected where the token at `token_start` stands.
  std::string expectation(std::size_t token_start) const {
    char before = last_non_whitespace_before(text_, token_start);
    char token = text_[token_start];
    switch (expect_) {
      case Expect::colon:
        return "expected `:`";
      case Expect::separator:
        return containers_.back() ? "expected `,` or `]`" : "expected `,` or `}`";
      case Expect::key:
        return token == '}' && before == ',' ? "trailing comma" : "key must be a string";
      default:
        break;
    }
    if (token == ']' && before == ',') return "trailing comma";
    if (token == 't' || token == 'f' || token == 'n') return "expected ident";
    return "expected value";
  }

  std::string eof() const {
    switch (last_non_whitespace_before(text_, text_.size())) {
      case '\0':
      case ',':
      case ':':
        return "EOF while parsing a value";
      case '[':
        return "EOF while parsing a list";
      case '{':
        return "EOF while parsing an object";
      default:
        break;
    }
    if (containers_.empty()) return "EOF while parsing a value";
    return containers_.back() ? "EOF while parsing a list" : "EOF while parsing an object";
  }

  // Behind a number or a literal the whole run of bytes up to a delimiter counts as
  // the value.
  std::string trailing_characters() const {
    const std::size_t n = text_.size();
    auto delimiter = [](char c) {
      return is_whitespace(c) || std::string_view(",:[]{}\"").contains(c);
    };
    std::size_t at = end_;
    if (top_scalar_)
      while (at < n && !delimiter(text_[at])) ++at;
    at = skip_whitespace(text_, at);
    return at_line_column("trailing characters", text_, std::min(at + 1, n));
  }

  std::string_view text_;
  SyntaxCheck& check_;
  std::vector<bool> containers_;  // true for an array, innermost last
  Expect expect_ = Expect::value;
  bool after_comma_ = false;  // the last token was a comma
  std::size_t end_ = 0;       // behind the last value
  bool top_scalar_ = false;   // the last value is a number or a literal
};

}  // namespace

SyntaxCheck check_syntax(std::string_view text) {
  SyntaxCheck check;
  // A value cannot begin with a byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) {
    check.error = at_line_column("expected value", text, 1);
    return check;
  }
  check.error = Scanner(text, check).read();
  return check;
}

}  // namespace arko::json
