#pragma once
// The answers every page handler shares: a rendered page, the "Template error: "
// answer, and the temporary redirect.

#include <expected>
#include <string>
#include <string_view>

#include "src/server/http_message.hpp"

namespace viewer {

// 200 text/html with the page, or 200 text/html with "Template error: " and the
// renderer's message, escaped so that the browser shows it as written.
Response page_response(std::expected<std::string, std::string> rendered);

// 307 with the target in Location and an empty body; a target holding a control
// character cannot be a header value and gives 500 "failed to parse header value".
Response redirect_response(std::string_view target);

}  // namespace viewer
