/*
 * Escapes values by the place they are written to. HTML and script text are built into a string
 * reserved here, while the two URL forms share one percent encoder and differ only in the byte set
 * they pass to it.
 */
#include "src/handlers/pages/escaping.hpp"

#include "core/text/url.hpp"
#include "src/handlers/templating/template_set.hpp"

namespace viewer {

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  templating::append_html_escaped(out, text);
  return out;
}

std::string script_string_escape(std::string_view text) {
  std::string out;
  // Leaves room to grow by an eighth: 800 bytes reserve 900. A longer result still fits, by
  // reallocating.
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\'':
        out += "\\'";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // U+2028 and U+2029 (E2 80 A8/A9) end a line in older script parsers.
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
            (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
          out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          // With the loop's own ++i this steps over all three bytes of the sequence.
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string encode_uri_component(std::string_view text) {
  return arko::text::percent_encode(text, arko::text::uri_component_bytes);
}

std::string encode_uri_path(std::string_view path) {
  return arko::text::percent_encode(path, arko::text::uri_path_bytes);
}

}  // namespace viewer
