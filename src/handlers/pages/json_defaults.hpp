#pragma once
// Reading members of a books-server result "with a default": a member that is
// absent, or of another JSON type, gives the default. Every page reads through these.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace viewer {

// The member `key` of an object, or nullptr (also when `value` is not an object).
const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key);

// The member as text when it is a JSON string.
std::optional<std::string> string_member(const nlohmann::json& value, std::string_view key);
std::string string_or(const nlohmann::json& value, std::string_view key, std::string_view fallback);

// A non-negative integer that fits 64 bits; a number written with a fraction or an
// exponent does not count.
std::optional<std::uint64_t> u64_value(const nlohmann::json& value);
std::uint64_t u64_or(const nlohmann::json& value, std::string_view key, std::uint64_t fallback);

bool bool_or(const nlohmann::json& value, std::string_view key, bool fallback);

// The member when it is an array, else nullptr.
const nlohmann::json* array_member(const nlohmann::json& value, std::string_view key);

// A params object of string members, {"key": value, ...}. Built outside the
// handlers: g++ 12 rejects braced initialisers of arrays inside coroutines.
nlohmann::json string_params(std::string_view key, std::string_view value);
nlohmann::json string_params(std::string_view key1, std::string_view value1, std::string_view key2,
                             std::string_view value2);

}  // namespace viewer
