#pragma once
// Values written into a quoted string inside a <script> element.

#include <string>
#include <string_view>

namespace viewer {

// Escaped for the script string (quotes, backslashes, line breaks) and with "<"
// written as \u003c, so that neither "</script>" nor "<!--" can appear. Entities are
// not decoded inside a script element, so the value is not HTML-escaped: insert it
// unescaped ({{{ }}}) and the script sees the text itself.
std::string script_element_string(std::string_view text);

}  // namespace viewer
