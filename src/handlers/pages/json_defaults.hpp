#pragma once
// Reading members of a books-server result "with a default": a member that is
// absent, or of another JSON type, gives the default. Every page reads through these.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/document.hpp"

namespace viewer {

using arko::json::Node;

// The member `key` of an object; nullopt when absent or when `value` is not an object.
std::optional<Node> find_member(Node value, std::string_view key);

// The member as text when it is a JSON string.
std::optional<std::string> string_member(Node value, std::string_view key);
std::string string_or(Node value, std::string_view key, std::string_view fallback);
// The same text seen in the document (or the fallback), valid while both live.
std::string_view text_or(Node value, std::string_view key, std::string_view fallback);

// A non-negative integer that fits 64 bits; a number written with a fraction or an
// exponent does not count.
std::optional<std::uint64_t> u64_value(Node value);
std::uint64_t u64_or(Node value, std::string_view key, std::uint64_t fallback);

bool bool_or(Node value, std::string_view key, bool fallback);

// The member when it is an array.
std::optional<Node> array_member(Node value, std::string_view key);

// A params object of string members, {"key": value, ...}. Built outside the
// handlers: g++ 12 rejects braced initialisers of arrays inside coroutines.
nlohmann::json string_params(std::string_view key, std::string_view value);
nlohmann::json string_params(std::string_view key1, std::string_view value1, std::string_view key2,
                             std::string_view value2);

}  // namespace viewer
