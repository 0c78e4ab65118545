/*
 * Compares, classifies and trims text byte by byte without consulting the locale; trimming returns
 * views into the caller's text.
 */
#include "core/text/ascii.hpp"

#include <algorithm>

namespace arko::text {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_token(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    if (c >= '0' && c <= '9') return true;
    // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 'a' (0x61), while '@'
    // becomes 0x60 and stays outside.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").contains(c);
  });
}

std::string_view trim_end(std::string_view text, std::string_view blanks) {
  auto last = text.find_last_not_of(blanks);
  return text.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view trim(std::string_view text, std::string_view blanks) {
  auto first = text.find_first_not_of(blanks);
  // For empty or all-blank text, substr(npos) would throw.
  if (first == std::string_view::npos) return {};
  return trim_end(text.substr(first), blanks);
}

}  // namespace arko::text
