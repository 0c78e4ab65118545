/*
 * Reads chosen keys out of a query string and writes such values back into links. extract_query
 * cuts at "&" and "=" while the text is still encoded and decodes the pieces afterwards, so an
 * escaped "%26" or "%3D" stays part of its value.
 */
#include "src/handlers/pages/query_params.hpp"

#include <algorithm>

#include "core/text/url.hpp"
#include "core/text/utf8.hpp"
#include "src/handlers/pages/escaping.hpp"

namespace viewer {

std::string form_decode(std::string_view text) {
  std::string plus_as_blank(text);
  // Has to come before the percent decoding: "a%2Bb+c" becomes "a+b c", whereas the other order
  // would turn the escaped plus into a blank too.
  std::ranges::replace(plus_as_blank, '+', ' ');
  return arko::text::utf8_lossy(arko::text::percent_decode(plus_as_blank));
}

std::expected<std::vector<std::string>, std::string> extract_query(
    std::optional<std::string_view> query, std::span<const std::string_view> keys) {
  std::vector<std::string> values(keys.size());
  std::vector<bool> seen(keys.size(), false);
  std::string_view rest = query.value_or("");
  while (!rest.empty()) {
    auto amp = rest.find('&');
    auto pair = rest.substr(0, amp);
    rest.remove_prefix(amp == std::string_view::npos ? rest.size() : amp + 1);
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    std::string key = form_decode(pair.substr(0, eq));
    auto found = std::ranges::find(keys, key);
    if (found == keys.end()) continue;
    auto index = static_cast<std::size_t>(found - keys.begin());
    // Appearances count, not values: "q=&q=x" is refused, and so is "q&q=x", where the first key
    // has no "=" at all.
    if (seen[index]) {
      return std::unexpected("Failed to deserialize query string: duplicate field `" + key + "`");
    }
    seen[index] = true;
    if (eq != std::string_view::npos) values[index] = form_decode(pair.substr(eq + 1));
  }
  return values;
}

void append_param_if_set(std::string& link, std::string_view key, std::string_view value) {
  if (value.empty()) return;
  link += '&';
  link += key;
  link += '=';
  link += encode_uri_component(value);
}

}  // namespace viewer
