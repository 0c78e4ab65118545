/*
 * Builds the answers shared by the page handlers: a finished page goes out as it is, an error
 * message is escaped first, and a redirect target is checked before it becomes a header.
 */
#include "src/handlers/pages/page_response.hpp"

#include <algorithm>

#include "src/handlers/pages/escaping.hpp"

namespace viewer {

Response page_response(std::expected<std::string, std::string> rendered) {
  if (!rendered) return html_response("Template error: " + html_escape(rendered.error()));
  return html_response(std::move(*rendered));
}

Response redirect_response(std::string_view target) {
  bool valid = std::ranges::none_of(target, [](char c) {
    // As a signed char, a byte from 0x80 up would be negative and count as a control character.
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
  if (!valid) return text_response(500, "failed to parse header value");
  Response response = empty_response(307);
  response.set_header("location", std::string(target));
  return response;
}

}  // namespace viewer
