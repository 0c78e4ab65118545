#pragma once
// ASCII text rules shared by the HTTP code and the command line: case-insensitive
// compares (Beast's), tokens and blank trimming.

#include <boost/beast/core/string.hpp>
#include <string_view>

namespace arko::text {

using boost::beast::iequals;

// An HTTP token: one or more of the characters allowed in methods and header names.
bool is_token(std::string_view text);

// `text` without leading and trailing `blanks` (by default space and tab).
std::string_view trim(std::string_view text, std::string_view blanks = " \t");

}  // namespace arko::text
