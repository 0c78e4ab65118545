#pragma once
// Why a text is not one JSON value, in the reader's own words ("EOF while parsing a
// value at line 1 column 0"), found by one pass over the text. simdjson reads every
// text; only a text it refuses is looked at here.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arko::json {

// Arrays and objects nest at most this deep.
inline constexpr std::size_t max_depth = 127;

struct SyntaxCheck {
  std::optional<std::string> error;  // none when the text is one JSON value
  // Where each integer beyond the 64-bit ranges ends: such a number is a
  // floating-point value, which simdjson does not read as one by itself.
  std::vector<std::size_t> wide_integer_ends;
};

SyntaxCheck check_syntax(std::string_view text);

// `message` followed by " at line L column C" for the byte offset (columns count
// bytes from 0 at a line's start; the offset is clamped to the text).
std::string at_line_column(std::string message, std::string_view text, std::size_t offset);

inline bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace arko::json
