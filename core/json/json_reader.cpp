/*
 * Turns JSON text into a Value or, when that fails, into a short message with line and column.
 * parse feeds the text to nlohmann's SAX parser with LimitedDomBuilder as the handler, which
 * builds the value and keeps the state of a failure. describe_failure picks a case from that
 * state, and the offset helpers scan the text again where the library's position is not the wanted
 * one. Several messages are chosen by substrings of the library's exception text, so they depend
 * on its wording. write_compact goes the other way.
 */
#include "core/json/json_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace arko::json {

namespace {

constexpr std::size_t max_depth = 127;

bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Builds the value like the DOM parser, but stops at the 128th level and keeps what
// the failure looked like so that the description can name it.
class LimitedDomBuilder : public nlohmann::detail::json_sax_dom_parser<Value> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<Value>;
  // false turns off the base's exceptions: a syntax error sets its error flag and ends the parse
  // instead.
  explicit LimitedDomBuilder(Value& root) : Base(root, false) {}

  // sax_parse is a template over the handler type, so these methods hide the base's without being
  // virtual. enter runs first, and its false stops the parser without a parse_error call, which is
  // why depth_exceeded is kept apart.
  bool start_object(std::size_t len) {
    if (!enter(false)) return false;
    return Base::start_object(len);
  }
  bool end_object() {
    leave();
    return Base::end_object();
  }
  bool start_array(std::size_t len) {
    if (!enter(true)) return false;
    return Base::start_array(len);
  }
  bool end_array() {
    leave();
    return Base::end_array();
  }

  // The base stores the value before scalar looks at the nesting. Keys need no wrapper, since a
  // key completes no value.
  bool null() { return scalar(Base::null()); }
  bool boolean(bool v) { return scalar(Base::boolean(v)); }
  bool number_integer(number_integer_t v) { return scalar(Base::number_integer(v)); }
  bool number_unsigned(number_unsigned_t v) { return scalar(Base::number_unsigned(v)); }
  bool number_float(number_float_t v, const string_t& s) {
    return scalar(Base::number_float(v, s));
  }
  bool string(string_t& v) { return scalar(Base::string(v)); }

  // A template because the library passes its exceptions by concrete type. The base then marks
  // itself errored and returns false.
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& last_token, const Exception& ex) {
    error_position = position;
    error_token = last_token;
    error_id = ex.id;
    error_message = ex.what();
    return Base::parse_error(position, last_token, ex);
  }

  bool depth_exceeded = false;
  bool value_done = false;       // the first value is complete; any error is about what follows
  std::vector<bool> containers;  // true for an array, innermost last
  std::size_t error_position = 0;
  std::string error_token;
  int error_id = 0;
  std::string error_message;

 private:
  // With 127 containers open, the next bracket is refused and not pushed.
  bool enter(bool is_array) {
    if (containers.size() == max_depth) {
      depth_exceeded = true;
      return false;
    }
    containers.push_back(is_array);
    return true;
  }
  // The parser reports an end only after its matching start, so there is an entry to pop.
  void leave() {
    containers.pop_back();
    if (containers.empty()) value_done = true;
  }
  bool scalar(bool ok) {
    if (containers.empty()) value_done = true;
    return ok;
  }
};

// Takes the index of the opening quote and returns the index past the closing one, or the text's
// size if there is none. A backslash skips the byte after it, so the escaped quote in "a\"b" does
// not end the string and the result is 6.
std::size_t skip_string(std::string_view text, std::size_t i) {
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      return i + 1;
  }
  return text.size();
}

// Offset just past the bracket that opens the 128th level.
std::size_t offset_of_excess_level(std::string_view text) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      // One less, because the loop's own increment follows.
      i = skip_string(text, i) - 1;
    } else if (c == '[' || c == '{') {
      // For 128 opening brackets in a row, the one at index 127 raises depth to 128 and the result
      // is 128.
      if (++depth > max_depth) return i + 1;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

// Offset just past the first byte after a complete first value and its whitespace.
std::size_t offset_of_trailing(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_whitespace(text[i])) ++i;
  if (i < text.size() && text[i] == '"') {
    i = skip_string(text, i);
  } else if (i < text.size() && (text[i] == '[' || text[i] == '{')) {
    std::size_t depth = 0;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') {
        i = skip_string(text, i) - 1;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && --depth == 0) {
        // The break skips the loop's increment, so the closing bracket is stepped over here.
        ++i;
        break;
      }
    }
  } else {
    auto delimiter = [](char c) {
      return is_whitespace(c) || std::string_view(",:[]{}\"").contains(c);
    };
    while (i < text.size() && !delimiter(text[i])) ++i;
  }
  while (i < text.size() && is_whitespace(text[i])) ++i;
  // For `{} x` the object ends at 2, the space moves i to 3 and the result is 4, the column of the
  // x.
  return std::min(i + 1, text.size());
}

char last_non_whitespace(std::string_view text) {
  auto end = text.find_last_not_of(" \t\n\r");
  return end == std::string_view::npos ? '\0' : text[end];
}

char last_non_whitespace_before(std::string_view text, std::size_t offset) {
  return last_non_whitespace(text.substr(0, std::min(offset, text.size())));
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.contains(needle);
}

// The order matters: an unfinished string or literal is settled before the last byte is looked at.
// That byte comes before the container stack because `[1,` lacks a value although a list is open,
// while `[1` falls through to the stack and lacks the rest of the list.
std::string describe_eof(std::string_view text, const LimitedDomBuilder& b, bool lexer_error) {
  if (contains(b.error_message, "missing closing quote")) return "EOF while parsing a string";
  if (lexer_error) return "EOF while parsing a value";  // a literal or number cut short
  switch (last_non_whitespace(text)) {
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
  if (b.containers.empty()) return "EOF while parsing a value";
  return b.containers.back() ? "EOF while parsing a list" : "EOF while parsing an object";
}

// The U+DC00 test must precede the general surrogate test, since that message contains both
// phrases. An empty result means no phrase matched, and describe_failure goes on to treat the
// fault as a bad literal.
std::string describe_lexer_error(std::string_view message) {
  if (contains(message, "control character"))
    return "control character (\\u0000-\\u001F) found while parsing a string";
  if (contains(message, "after backslash") || contains(message, "4 hex digits"))
    return "invalid escape";
  if (contains(message, "must be followed by U+DC00"))
    return "lone leading surrogate in hex escape";
  if (contains(message, "surrogate") || contains(message, "UTF-8"))
    return "invalid unicode code point";
  if (contains(message, "invalid number")) return "invalid number";
  return {};
}

// What was expected where the parse stopped, in the reader's own words.
std::string describe_expectation(std::string_view text, const LimitedDomBuilder& b,
                                 std::size_t token_start) {
  // The "; expected" phrases come from the library and tell which part of the grammar was being
  // read. In `{"a":1,}` a string literal was expected, the token is a brace and the byte before it
  // a comma, so the answer is a trailing comma; `{1:2}` gives the key message.
  std::string_view message = b.error_message;
  char before = last_non_whitespace_before(text, token_start);
  char token = token_start < text.size() ? text[token_start] : '\0';
  if (contains(message, "; expected ':'")) return "expected `:`";
  if (contains(message, "; expected ']'")) return "expected `,` or `]`";
  if (contains(message, "; expected '}'")) return "expected `,` or `}`";
  if (contains(message, "; expected string literal"))
    return token == '}' && before == ',' ? "trailing comma" : "key must be a string";
  if (token == ']' && before == ',') return "trailing comma";
  if (token == 't' || token == 'f' || token == 'n') return "expected ident";
  return "expected value";
}

// The parser names the token it did not expect; the lexer keeps the text only of
// strings and numbers.
std::size_t unexpected_token_length(const LimitedDomBuilder& b) {
  std::string_view message = b.error_message;
  auto at = message.find("- unexpected ");
  if (at == std::string_view::npos) return 1;
  // 13 is the length of "- unexpected ". A name such as '}' is quoted, so its closing quote at
  // index 2 gives length 1.
  auto name = message.substr(at + 13);
  if (name.starts_with('\'')) {
    auto close = name.find('\'', 1);
    return close == std::string_view::npos ? 1 : close - 1;
  }
  if (name.starts_with("true literal") || name.starts_with("null literal")) return 4;
  if (name.starts_with("false literal")) return 5;
  return std::max<std::size_t>(1, b.error_token.size());
}

std::string at_offset(std::string description, std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  auto head = text.substr(0, offset);
  auto line = 1 + std::ranges::count(head, '\n');
  auto line_start = head.rfind('\n');
  auto column = line_start == std::string_view::npos ? offset : offset - line_start - 1;
  description += " at line ";
  description += std::to_string(line);
  description += " column ";
  description += std::to_string(column);
  return description;
}

// The order of the tests matters. A refused level leaves no library error to read, and once the
// first value is done, whatever the library says concerns the text behind it.
std::string describe_failure(std::string_view text, const LimitedDomBuilder& b) {
  if (b.depth_exceeded)
    return at_offset("recursion limit exceeded", text, offset_of_excess_level(text));
  if (b.value_done) return at_offset("trailing characters", text, offset_of_trailing(text));
  if (b.error_id == 406) return at_offset("number out of range", text, b.error_position);

  // The lexer counts the end of input as one byte read.
  bool lexer_error = !contains(b.error_message, "- unexpected ");
  if (b.error_position > text.size())
    return at_offset(describe_eof(text, b, lexer_error), text, text.size());
  if (lexer_error) {
    auto lexical = describe_lexer_error(b.error_message);
    if (!lexical.empty()) return at_offset(lexical, text, b.error_position);
    // A literal gone wrong: it starts where the run of letters before the fault does.
    std::size_t start = b.error_position - 1;
    // Setting bit 0x20 folds upper case to lower. In `[trux]` the position is 5, start goes back
    // from 4 to 1, and the t found there gives "expected ident" at column 5.
    auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    while (start > 0 && letter(text[start - 1]) && letter(text[start])) --start;
    return at_offset(describe_expectation(text, b, start), text, b.error_position);
  }
  // A whole token was read before it turned out to be unexpected: point at its start.
  auto token_start = b.error_position - std::min(b.error_position, unexpected_token_length(b));
  // In `[1 2]` the position after the 2 is 4 and its length 1, so token_start is 3 and the
  // reported column 4.
  return at_offset(describe_expectation(text, b, token_start), text, token_start + 1);
}

}  // namespace

std::expected<Value, std::string> parse(std::string_view text) {
  // The reader takes no byte order mark; a value cannot begin with one.
  if (text.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(at_offset("expected value", text, 1));
  Value root;
  LimitedDomBuilder builder(root);
  // The final true makes the parser reject anything but whitespace after the value.
  bool ok = Value::sax_parse(text.begin(), text.end(), &builder,
                             nlohmann::json::input_format_t::json, true);
  if (!ok || builder.is_errored() || builder.depth_exceeded)
    return std::unexpected(describe_failure(text, builder));
  return root;
}

// Appends to out without clearing it. The two false arguments turn off indentation and ASCII
// escaping, so valid UTF-8 is written as it stands.
void write_compact(const Value& value, std::string& out) {
  nlohmann::detail::serializer<Value> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                             Value::error_handler_t::replace);
  writer.dump(value, false, false, 0);
}

std::string write_compact(const Value& value) {
  std::string out;
  write_compact(value, out);
  return out;
}

}  // namespace arko::json
