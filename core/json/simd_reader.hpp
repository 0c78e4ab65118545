#pragma once
// The fast way to read a JSON text: simdjson, and its tree copied into the value.
// Only for a text it takes whole; everything else (a failure to describe, a value
// nested more than 127 levels, a number simdjson refuses) is left to the one-pass
// reader, which gives the same value or the error with its place.

#include <optional>
#include <string_view>

#include "core/json/json_reader.hpp"

namespace arko::json {

// The value, exactly as the one-pass reader reads it; nullopt when simdjson does not
// take the text. (A "-0" reads as the unsigned 0, which compares and writes the same.)
std::optional<Value> read_with_simdjson(std::string_view text);

}  // namespace arko::json
