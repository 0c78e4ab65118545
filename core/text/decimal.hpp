#pragma once
// Integers written in decimal straight into a string: no locale, no temporary string.

#include <charconv>
#include <concepts>
#include <limits>
#include <string>

namespace arko::text {

template <std::integral Integer>
void append_decimal(std::string& out, Integer value) {
  // Every digit and a sign.
  char digits[std::numeric_limits<Integer>::digits10 + 2];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace arko::text
