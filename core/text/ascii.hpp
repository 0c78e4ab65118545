#pragma once
// ASCII text rules shared by the HTTP code and the command line: case-insensitive
// compares, tokens and blank trimming.

#include <string_view>

namespace arko::text {

// The lower-case letter of an ASCII capital; every other byte as it is.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Equal but for the case of ASCII letters. (Beast 1.81's iequals reads one byte past
// the end of its arguments when only the last one differs in case.)
bool iequals(std::string_view a, std::string_view b);

// An HTTP token: one or more of the characters allowed in methods and header names.
bool is_token(std::string_view text);

// `text` without leading and trailing `blanks` (by default space and tab).
std::string_view trim(std::string_view text, std::string_view blanks = " \t");
// `text` without trailing `blanks`.
std::string_view trim_end(std::string_view text, std::string_view blanks = " \t");

}  // namespace arko::text
