/*
 * Parses a JSON text into a value tree, or explains in one sentence with line and column why it
 * cannot. `parse` tries simdjson first; a text it does not take goes through the slower one-pass
 * reader, whose events `ValueBuilder` turns into the tree. When that pass fails,
 * `Tracker::describe_failure` works backwards: from the offset behind the last event it finds the
 * token the parser stopped on, then scans that token again to name the fault. The scanners
 * `string_fault` and `number_at` therefore have to agree with the parser about what is well
 * formed.
 */
#include "core/json/json_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/json/one_pass.hpp"
#include "core/json/simd_reader.hpp"
#include "core/text/utf8.hpp"

namespace arko::json {

namespace one_pass {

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

std::size_t skip_whitespace(std::string_view text, std::size_t i) {
  while (i < text.size() && is_whitespace(text[i])) ++i;
  return i;
}

// Gives '\0' when only whitespace, or nothing at all, precedes the offset.
char last_non_whitespace_before(std::string_view text, std::size_t offset) {
  auto end = text.substr(0, std::min(offset, text.size())).find_last_not_of(" \t\n\r");
  return end == std::string_view::npos ? '\0' : text[end];
}

bool is_hex(char c) {
  // Setting bit 0x20 folds upper case onto lower case. The digits are compared unfolded, because
  // folding would turn the control bytes 0x10 to 0x19 into '0' to '9'.
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// What is wrong with the string token starting at `start`, by the parser's rules.
enum class StringFault {
  none,       // well formed: the parser did not expect a string here
  open,       // the text ends where the next character of the string would be
  cut_short,  // the text ends inside an escape or a UTF-8 sequence
  control,
  escape,
  lone_leading_surrogate,
  // A trailing surrogate with no leading one before it, or bytes that are not valid UTF-8.
  code_point,
};

// Walks from the opening quote and returns the first fault met. Each read is preceded by a check
// for the end of the text, so running out is told apart from a wrong byte.
StringFault string_fault(std::string_view text, std::size_t start) {
  const std::size_t n = text.size();
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads \uXXXX at i; the code point, or -1 (cut short) or -2 (not hex).
  auto hex4 = [&](std::size_t i) -> long {
    long value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      if (i + k >= n) return -1;
      if (!is_hex(text[i + k])) return -2;
      char c = text[i + k];
      value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
  };
  std::size_t i = start + 1;
  for (;;) {
    if (i >= n) return StringFault::open;
    unsigned char c = byte(i);
    if (c == '"') return StringFault::none;
    if (c < 0x20) return StringFault::control;
    if (c == '\\') {
      if (i + 1 >= n) return StringFault::cut_short;
      char e = text[i + 1];
      if (std::string_view("\"\\/bfnrt").contains(e)) {
        i += 2;
        continue;
      }
      if (e != 'u') return StringFault::escape;
      long first = hex4(i + 2);
      if (first == -1) return StringFault::cut_short;
      if (first == -2) return StringFault::escape;
      i += 6;
      if (first >= 0xDC00 && first <= 0xDFFF) return StringFault::code_point;
      if (first >= 0xD800 && first <= 0xDBFF) {
        // The text ending here is cut_short, not open: behind a leading surrogate the character is
        // still incomplete.
        if (i >= n) return StringFault::cut_short;
        if (text[i] != '\\') return StringFault::lone_leading_surrogate;
        if (i + 1 >= n) return StringFault::cut_short;
        if (text[i + 1] != 'u') return StringFault::lone_leading_surrogate;
        long second = hex4(i + 2);
        if (second == -1) return StringFault::cut_short;
        if (second == -2) return StringFault::escape;
        if (second < 0xDC00 || second > 0xDFFF) return StringFault::lone_leading_surrogate;
        i += 6;
      }
      continue;
    }
    if (c < 0x80) {
      ++i;
      continue;
    }
    auto sequence = text::utf8_sequence_at(text, i);
    if (!sequence.valid)
      return sequence.truncated ? StringFault::cut_short : StringFault::code_point;
    i += sequence.length;
  }
}

// The end of the longest number at i, or npos where none is well formed.
std::size_t number_at(std::string_view text, std::size_t i) {
  auto digit = [&](std::size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
  };
  constexpr auto none = std::string_view::npos;
  if (i < text.size() && text[i] == '-') ++i;
  if (!digit(i)) return none;
  // A leading zero ends the integer part, so in "01" the number is just "0" and the 1 is left
  // over.
  if (text[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < text.size() && text[i] == '.') {
    // A point needs a digit behind it, as the exponent does below: "1." and "1e+" give npos, not
    // the end of the "1".
    if (!digit(++i)) return none;
    while (digit(i)) ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digit(i)) return none;
    while (digit(i)) ++i;
  }
  return i;
}

}  // namespace

// Colons and commas raise no event, so the parser may have taken one since end_ was set. With
// `{"a" : 1` and the key as last event, end_ is 4 and a colon is expected; the result is offset 7
// and Expect::value.
std::pair<std::size_t, Expect> Tracker::next_token() const {
  const std::size_t n = text_.size();
  Expect expect = expect_;
  std::size_t start = skip_whitespace(text_, end_);
  if (start < n && expect == Expect::colon && text_[start] == ':') {
    start = skip_whitespace(text_, start + 1);
    expect = Expect::value;
  } else if (start < n && expect == Expect::separator && text_[start] == ',') {
    start = skip_whitespace(text_, start + 1);
    // The containers cannot be empty here, since `after_value` sets Expect::separator only inside
    // one.
    expect = containers_.back() ? Expect::value : Expect::key;
  }
  return {start, expect};
}

// Has to be called before `after_value` moves end_, because the search starts from the previous
// event. In "[12,3]" end_ is 1 at the first number and the result is 3.
std::size_t Tracker::number_end() const {
  auto end = number_at(text_, next_token().first);
  return end == std::string_view::npos ? end_ : end;
}

std::string Tracker::describe_eof() const {
  // Called when nothing but whitespace follows the last event and its separator, so this byte is a
  // separator or the end of a token, never the inside of a string. "[1," lacks a value; "[1" falls
  // through to the innermost container.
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

// What was expected where the parse stopped, in the reader's own words.
std::string Tracker::describe_expectation(Expect expect, std::size_t token_start) const {
  char before = last_non_whitespace_before(text_, token_start);
  char token = token_start < text_.size() ? text_[token_start] : '\0';
  switch (expect) {
    case Expect::colon:
      return "expected `:`";
    case Expect::separator:
      return containers_.back() ? "expected `,` or `]`" : "expected `,` or `}`";
    case Expect::key:
      // The comma before the bracket tells `{"a":1,}`, a trailing comma, from a brace or other
      // token where a key was due.
      return token == '}' && before == ',' ? "trailing comma" : "key must be a string";
    default:
      break;
  }
  if (token == ']' && before == ',') return "trailing comma";
  if (token == 't' || token == 'f' || token == 'n') return "expected ident";
  return "expected value";
}

// A literal gone wrong: it starts where the run of letters before the fault does.
std::string Tracker::describe_literal_fault(Expect expect) const {
  // error_position_ counts bytes read, so the last one read is one before it. For "nulx" with a
  // count of 4, the walk goes from the x back to the n, and the message is "expected ident" at
  // column 4.
  std::size_t start = error_position_ - 1;
  auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  while (start > 0 && letter(text_[start - 1]) && letter(text_[start])) --start;
  return at_line_column(describe_expectation(expect, start), text_, error_position_);
}

std::string Tracker::describe_failure() const {
  const std::size_t n = text_.size();
  // Tested first because the parse was stopped by the handler, not by a syntax error, and
  // error_position_ was not set. The 128th of 128 opening brackets is reported at column 128.
  if (depth_exceeded_) return at_line_column("recursion limit exceeded", text_, end_);
  if (expect_ == Expect::done) {
    auto at = end_;
    // Behind a number or a literal the whole run of bytes up to a delimiter counts
    // as the value.
    auto delimiter = [](char c) {
      return is_whitespace(c) || std::string_view(",:[]{}\"").contains(c);
    };
    if (top_scalar_)
      while (at < n && !delimiter(text_[at])) ++at;
    // For "12x 3" the value ends at 2, the run carries on to 3 and the next byte is at 4, so
    // column 5 is reported.
    at = skip_whitespace(text_, at);
    return at_line_column("trailing characters", text_, std::min(at + 1, n));
  }

  // The token the parser stopped on, behind the separator it may have taken.
  auto [start, expect] = next_token();
  if (start >= n) return at_line_column(describe_eof(), text_, n);

  // The end of input counts as one byte read.
  const bool at_eof = error_position_ > n;
  const char first = text_[start];
  if (first == '"') {
    switch (string_fault(text_, start)) {
      case StringFault::none:
        // The string itself is fine but stands in the wrong place: in `["a" "b"]` the second one
        // starts at 5, and a missing comma or bracket is reported at column 6.
        return at_line_column(describe_expectation(expect, start), text_, start + 1);
      case StringFault::open:
        return at_line_column("EOF while parsing a string", text_, n);
      case StringFault::cut_short:
        return at_line_column("EOF while parsing a value", text_, n);
      case StringFault::control:
        return at_line_column("control character (\\u0000-\\u001F) found while parsing a string",
                              text_, error_position_);
      case StringFault::escape:
        return at_line_column("invalid escape", text_, error_position_);
      case StringFault::lone_leading_surrogate:
        return at_line_column("lone leading surrogate in hex escape", text_, error_position_);
      case StringFault::code_point:
        return at_line_column("invalid unicode code point", text_, error_position_);
    }
  }
  if (first == '-' || (first >= '0' && first <= '9')) {
    if (number_at(text_, start) == std::string_view::npos) {
      // "-" or "1." at the end of the text could still have become a number, so it is an
      // unfinished value, not an invalid one.
      if (at_eof) return at_line_column("EOF while parsing a value", text_, n);
      return at_line_column("invalid number", text_, error_position_);
    }
    // A number the parser would take as a value fails only by being too large.
    if (expect == Expect::value)
      return at_line_column("number out of range", text_, error_position_);
    // A good number where none may stand, as in "[1 2]": reported at its first byte, column 4.
    return at_line_column(describe_expectation(expect, start), text_, start + 1);
  }
  if (first == 't' || first == 'f' || first == 'n') {
    std::string_view literal = first == 't' ? "true" : first == 'f' ? "false" : "null";
    if (text_.substr(start).starts_with(literal))
      return at_line_column(describe_expectation(expect, start), text_, start + 1);
    if (at_eof) return at_line_column("EOF while parsing a value", text_, n);
    return describe_literal_fault(expect);
  }
  if (std::string_view("[]{},:").contains(first))
    return at_line_column(describe_expectation(expect, start), text_, start + 1);
  return describe_literal_fault(expect);
}

}  // namespace one_pass

namespace {

// Builds the value as the events arrive.
class ValueBuilder {
 public:
  explicit ValueBuilder(Value& root) : root_(root) { open_.reserve(16); }

  void null(std::size_t) { add(Value(nullptr)); }
  void boolean(bool value, std::size_t) { add(Value(value)); }
  void signed_integer(std::int64_t value, std::size_t) { add(Value(value)); }
  void unsigned_integer(std::uint64_t value, std::size_t) { add(Value(value)); }
  void floating(double value, std::size_t) { add(Value(value)); }
  void string(std::string& value, std::size_t) { add(Value(std::move(value))); }
  void key(std::string& name, std::size_t) {
    // A repeated key keeps its last value.
    member_ = &(*open_.back())[std::move(name)];
  }
  void open(bool is_array, std::size_t) {
    // Keeps the address of the container as stored in the tree. It stays good while the container
    // is open, because the parent gets no new items until this one is closed and its array cannot
    // reallocate.
    open_.push_back(add(is_array ? Value::array() : Value::object()));
  }
  void close(bool, std::size_t) { open_.pop_back(); }

 private:
  // Puts a value where the parse stands: the root when nothing is open, the end of an open array,
  // or the member chosen by the last `key`. Inside an object a `key` event has to come before each
  // value. The returned address is what `open` pushes.
  Value* add(Value&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Value& container = *open_.back();
    if (container.is_array()) {
      container.push_back(std::move(value));
      return &container.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  Value& root_;
  // Containers not yet closed, innermost last; the pointers lead into the tree under root_ and own
  // nothing.
  std::vector<Value*> open_;
  Value* member_ = nullptr;
};

}  // namespace

std::expected<Value, std::string> parse(std::string_view text) {
  if (auto value = read_with_simdjson(text)) return std::move(*value);
  // What simdjson does not take is read here: the same value, or the failure and
  // where it is.
  Value root;
  ValueBuilder builder(root);
  // The builder writes straight into root, so a failed read may leave a partial tree there; it is
  // dropped and only the description is returned.
  if (auto read = one_pass::read(text, builder); !read) return std::unexpected(read.error());
  return root;
}

}  // namespace arko::json
