#pragma once
// Compact JSON writing with object members in ascending byte order, of values built
// in code (nlohmann::json keeps its keys sorted) and of nodes read from a text: the
// same value gives the same bytes either way.

#include <nlohmann/json.hpp>
#include <string>

#include "core/json/document.hpp"

namespace arko::json {

using Value = nlohmann::json;

// Compact, sorted keys; invalid UTF-8 in strings is replaced, never thrown.
std::string write_compact(const Value& value);
void write_compact(const Value& value, std::string& out);

// A node as the value read from the same text; a repeated key writes its last value.
void write_compact(Node node, std::string& out);
std::string write_compact(Node node);
// The same, with "<", ">" and "&" in strings also escaped (\u003c, \u003e, \u0026):
// the text can stand inside an HTML script element.
void write_compact_for_script(Node node, std::string& out);

}  // namespace arko::json
