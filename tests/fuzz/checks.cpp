#include "tests/fuzz/checks.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/json/document.hpp"
#include "core/json/json_writer.hpp"
#include "core/openrpc/json_rpc.hpp"
#include "core/text/url.hpp"
#include "core/text/utf8.hpp"
#include "src/base/logging.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/markdown.hpp"
#include "src/handlers/pages/search_page.hpp"
#include "src/lifecycle/viewer_service.hpp"
#include "src/routes.hpp"
#include "src/server/path_pattern.hpp"
#include "src/server/router.hpp"
#include "tests/fuzz/require.hpp"

namespace fuzz {

namespace {

// Compares addresses, not characters: a view of equal text in another buffer fails. An empty view
// at the very end of the whole passes.
bool inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

const viewer::Router& router() {
  static const viewer::Router instance(
      std::make_shared<const viewer::AppState>(viewer::AppState{""}), viewer::route_table());
  return instance;
}

void check_percent_decoding(std::string_view text) {
  std::string decoded = arko::text::percent_decode(text);
  FUZZ_REQUIRE(decoded.size() <= text.size());
  if (text.find('%') == std::string_view::npos) FUZZ_REQUIRE(decoded == text);

  // Every byte written as %XX decodes back to the original bytes.
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    encoded += '%';
    encoded += hex[c >> 4];
    encoded += hex[c & 15];
  }
  FUZZ_REQUIRE(arko::text::percent_decode(encoded) == text);
}

}  // namespace

void check_route_matching(std::string_view input) {
  std::string_view path = viewer::target_path(input);
  FUZZ_REQUIRE(path.empty() || inside(path, input) || path == "/");
  check_percent_decoding(path);

  viewer::RouteMatch match = router().find(path);
  auto routes = viewer::route_table();
  if (!match.route) {
    viewer::RawParams params;
    for (const auto& route : routes)
      FUZZ_REQUIRE(!viewer::PathPattern(route.pattern).match(path, params));
    return;
  }

  viewer::PathPattern chosen(match.route->pattern);
  viewer::RawParams params;
  FUZZ_REQUIRE(chosen.match(path, params));
  FUZZ_REQUIRE(params == match.raw_params);
  for (const auto& [name, value] : match.raw_params) {
    FUZZ_REQUIRE(!value.empty());
    FUZZ_REQUIRE(inside(value, path));
    check_percent_decoding(value);
  }
  for (const auto& segment : chosen.segments()) {
    if (segment.kind != viewer::PathPattern::Kind::param) continue;
    for (const auto& [name, value] : params)
      if (name == segment.text) FUZZ_REQUIRE(value.find('/') == std::string_view::npos);
  }
  // No other matching pattern takes precedence over the chosen one.
  for (const auto& route : routes) {
    viewer::PathPattern other(route.pattern);
    viewer::RawParams ignored;
    if (&route != match.route && other.match(path, ignored))
      FUZZ_REQUIRE(other.compare_precedence(chosen) >= 0);
  }
}

// Levels of nesting of a value.
std::size_t depth_of(const nlohmann::json& value) {
  std::size_t deepest = 0;
  if (value.is_structured())
    for (const auto& item : value) deepest = std::max(deepest, depth_of(item));
  return value.is_structured() ? deepest + 1 : 0;
}

// The library's compact writing; for a script, with "<", ">" and "&" escaped besides.
std::string dumped(const nlohmann::json& value, bool for_script) {
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!for_script) return text;
  std::string escaped;
  for (char c : text)
    escaped += c == '<'   ? "\\u003c"
               : c == '>' ? "\\u003e"
               : c == '&' ? "\\u0026"
                          : std::string(1, c);
  return escaped;
}

// A node answers every read as the value read from the same text.
void check_same_reading(arko::json::Node node, const nlohmann::json& value) {
  using Kind = arko::json::Node::Kind;
  std::string written;
  arko::json::write_compact_for_script(node, written);
  FUZZ_REQUIRE(written == dumped(value, true));
  FUZZ_REQUIRE(arko::json::write_compact(node) == dumped(value, false));
  FUZZ_REQUIRE(node.is_string() == value.is_string());
  FUZZ_REQUIRE(node.is_boolean() == value.is_boolean());
  FUZZ_REQUIRE((node.kind() == Kind::null) == value.is_null());
  FUZZ_REQUIRE((node.kind() == Kind::number) == value.is_number());
  if (value.is_string()) FUZZ_REQUIRE(node.string() == value.get_ref<const std::string&>());
  if (value.is_boolean()) FUZZ_REQUIRE(node.boolean() == value.get<bool>());
  std::optional<std::uint64_t> natural;
  if (value.is_number_unsigned()) natural = value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    natural = value.get<std::uint64_t>();
  FUZZ_REQUIRE(node.natural() == natural);
  FUZZ_REQUIRE(node.is_array() == value.is_array());
  if (value.is_array()) {
    auto items = node.items();
    FUZZ_REQUIRE(items.size() == value.size());
    auto at = items.begin();
    for (const auto& item : value) {
      FUZZ_REQUIRE(at != items.end());
      check_same_reading(*at++, item);
    }
    FUZZ_REQUIRE(at == items.end());
  }
  FUZZ_REQUIRE(node.is_object() == value.is_object());
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      auto member = node.member(key);
      FUZZ_REQUIRE(member.has_value());
      check_same_reading(*member, item);
    }
  } else {
    FUZZ_REQUIRE(!node.member("").has_value());
  }
}

void check_json_reader(std::string_view input) {
  auto document = arko::json::Document::read(input);
  // The library is the reference for what is read, apart from the nesting limit, the
  // byte order mark, numbers too large for a double and a zero byte (which it takes
  // as the end of the text).
  auto reference = nlohmann::json::parse(input, nullptr, false);
  if (!document) {
    FUZZ_REQUIRE(!document.error().empty());
    FUZZ_REQUIRE(document.error().find(" at line ") != std::string::npos);
    FUZZ_REQUIRE(reference.is_discarded() || input.starts_with("\xEF\xBB\xBF") ||
                 depth_of(reference) > 127 || document.error().starts_with("number out of range") ||
                 input.find('\0') != std::string_view::npos);
    return;
  }
  FUZZ_REQUIRE(!reference.is_discarded());
  check_same_reading(document->root(), reference);
  // Read where it lies, the text reads the same.
  std::string padded(input);
  padded.reserve(padded.size() + arko::json::read_padding);
  auto in_place = arko::json::Document::read(padded, padded.capacity());
  FUZZ_REQUIRE(in_place.has_value());
  std::string written = arko::json::write_compact(document->root());
  FUZZ_REQUIRE(arko::json::write_compact(in_place->root()) == written);
  auto again = arko::json::Document::read(written);
  FUZZ_REQUIRE(again.has_value());
  FUZZ_REQUIRE(arko::json::write_compact(again->root()) == written);
}

void check_log_filter(std::string_view input) {
  namespace log = viewer::log;
  auto directives = log::parse_directives(input);
  log::Filter filter = log::parse_filter(std::string(input));
  if (!arko::text::is_valid_utf8(input) || !directives) {
    FUZZ_REQUIRE(filter == *log::parse_directives(log::default_filter));
    return;
  }
  FUZZ_REQUIRE(filter == *directives);
  // No directive passes a record more verbose than the filter's most verbose level.
  for (int level = 1; level <= 5; ++level) {
    auto as_level = static_cast<log::Level>(level);
    if (level > static_cast<int>(filter.max_level())) {
      for (const auto& directive : filter.directives)
        FUZZ_REQUIRE(
            !filter.passes(as_level, directive.target.value_or(std::string(log::own_target))));
      FUZZ_REQUIRE(!filter.passes(as_level, log::own_target));
    }
  }
}

void check_markdown(std::string_view input) {
  std::string html = viewer::render_markdown(input);
  // Page text arrives in JSON strings, always valid UTF-8; so must the page be.
  if (arko::text::is_valid_utf8(input)) FUZZ_REQUIRE(arko::text::is_valid_utf8(html));
}

void check_query_string(std::string_view input) {
  auto query = viewer::extract_search_query(input);
  if (!query) {
    FUZZ_REQUIRE(
        query.error().starts_with("Failed to deserialize query string: duplicate field `"));
    return;
  }
  const std::string* values[] = {&query->q, &query->ns, &query->book, &query->topics};
  for (const auto* value : values) FUZZ_REQUIRE(arko::text::is_valid_utf8(*value));
  // The page's own links write the values back encoded; they must read back the same.
  std::string link = "q=" + viewer::encode_uri_component(query->q) +
                     "&ns=" + viewer::encode_uri_component(query->ns) +
                     "&book=" + viewer::encode_uri_component(query->book) +
                     "&topics=" + viewer::encode_uri_component(query->topics);
  auto again = viewer::extract_search_query(link);
  FUZZ_REQUIRE(again.has_value());
  FUZZ_REQUIRE(again->q == query->q && again->ns == query->ns && again->book == query->book &&
               again->topics == query->topics);
}

// Whether a text ends as the reader's descriptions of a place in a text do:
// " at line L column C".
bool ends_with_a_place(std::string_view text) {
  auto digits_before = [&](std::size_t end) {
    std::size_t start = end;
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    return start < end ? start : std::string_view::npos;
  };
  std::size_t column = digits_before(text.size());
  if (column == std::string_view::npos || !text.substr(0, column).ends_with(" column "))
    return false;
  std::size_t line = digits_before(column - 8);
  return line != std::string_view::npos && text.substr(0, line).ends_with(" at line ");
}

void check_supervisor_answer(std::string_view input) {
  using Kind = arko::openrpc::TransportError::Kind;
  auto result = arko::openrpc::read_result(input);
  if (!result) {
    const auto& error = result.error();
    FUZZ_REQUIRE(!error.display().empty());
    // Whatever was read from the text says where reading stopped.
    if (error.kind == Kind::Deserialization &&
        error.detail.starts_with("Failed to parse response: "))
      FUZZ_REQUIRE(error.detail.find(" at line ") != std::string::npos);
    if (error.kind != Kind::Rpc && error.kind != Kind::InvalidResponse) return;
  }
  // Only JSON gets past the reading of the envelope.
  FUZZ_REQUIRE(arko::json::Document::read(input).has_value());
  if (!result) return;

  auto status = arko::json::read_record_value<tavik::ServiceStatusOutput>(result->result);
  if (!status) {
    FUZZ_REQUIRE(!status.error().empty());
    // A record read from a value has no place in a text to name (the value's own
    // strings may say anything).
    FUZZ_REQUIRE(!ends_with_a_place(status.error()));
    return;
  }
  FUZZ_REQUIRE(viewer::render_status_json(*status).has_value());
}

const std::vector<std::pair<std::string_view, std::function<void(std::string_view)>>>&
all_checks() {
  static const std::vector<std::pair<std::string_view, std::function<void(std::string_view)>>>
      checks{
#define FUZZ_TARGET(name) {#name, check_##name},
#include "tests/fuzz/targets.def"
#undef FUZZ_TARGET
      };
  return checks;
}

}  // namespace fuzz
