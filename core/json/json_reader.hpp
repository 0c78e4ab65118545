#pragma once
// JSON reading with the reader's error descriptions ("EOF while parsing a value at
// line 1 column 0") and a nesting limit of 127, and compact writing with object
// members in ascending byte order (nlohmann::json keeps its keys sorted).

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace arko::json {

using Value = nlohmann::json;

// Exactly one value; only whitespace may follow it.
std::expected<Value, std::string> parse(std::string_view text);

// Compact, sorted keys; invalid UTF-8 in strings is replaced, never thrown.
std::string write_compact(const Value& value);
void write_compact(const Value& value, std::string& out);
// The same, with "<", ">" and "&" in strings also escaped (\u003c, \u003e, \u0026):
// the text can stand inside an HTML script element.
void write_compact_for_script(const Value& value, std::string& out);

}  // namespace arko::json
