#pragma once
// The query parameters of the search and library pages: form-encoded pairs, only
// the page's own keys taken, a repeated key refused.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// One form-encoded key or value: "+" is a blank, %XX escapes are decoded, and bytes
// that are not UTF-8 become U+FFFD.
std::string form_decode(std::string_view text);

// The value of each of `keys` in the query string, in the order of `keys` (empty
// when absent; other keys are ignored), or the body of the 400 answer when one of
// them appears twice.
std::expected<std::vector<std::string>, std::string> extract_query(
    std::optional<std::string_view> query, std::span<const std::string_view> keys);

// Appends "&key=" and the percent-encoded value to a link, only when the value is
// not empty.
void append_param_if_set(std::string& link, std::string_view key, std::string_view value);

}  // namespace viewer
