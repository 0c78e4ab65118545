/*
 * Builds on the ordinary script string escaping and then replaces each "<", which keeps its
 * meaning inside the string literal.
 */
#include "src/handlers/pages/script_text.hpp"

#include "src/handlers/pages/escaping.hpp"

namespace viewer {

std::string script_element_string(std::string_view text) {
  std::string escaped = script_string_escape(text);
  std::string out;
  out.reserve(escaped.size());
  for (char c : escaped) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace viewer
