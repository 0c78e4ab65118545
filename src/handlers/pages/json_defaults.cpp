/*
 * Looks up one member of a JSON node, checks its type and hands back the value, nullopt or the
 * caller's fallback. The readers that take a key go through find_member, so a missing key and a
 * parent that is no object look the same to them. The string_params pair works the other way and
 * builds the parameters of a call.
 */
#include "src/handlers/pages/json_defaults.hpp"

namespace viewer {

std::optional<Node> find_member(Node value, std::string_view key) {
  return value.member(key);
}

// Unlike string_or with an empty fallback, this tells an absent member from an empty string.
std::optional<std::string> string_member(Node value, std::string_view key) {
  auto member = find_member(value, key);
  if (!member || !member->is_string()) return std::nullopt;
  return std::string(member->string());
}

std::string string_or(Node value, std::string_view key, std::string_view fallback) {
  // Copies the text, so the result does not depend on the document's lifetime.
  return std::string(text_or(value, key, fallback));
}

std::string_view text_or(Node value, std::string_view key, std::string_view fallback) {
  auto member = find_member(value, key);
  return member && member->is_string() ? member->string() : fallback;
}

std::optional<std::uint64_t> u64_value(Node value) {
  return value.natural();
}

std::uint64_t u64_or(Node value, std::string_view key, std::uint64_t fallback) {
  auto member = find_member(value, key);
  if (!member) return fallback;
  // A member that is there but is no natural number, such as -1 or "7", also ends in the fallback.
  return member->natural().value_or(fallback);
}

bool bool_or(Node value, std::string_view key, bool fallback) {
  auto member = find_member(value, key);
  return member && member->is_boolean() ? member->boolean() : fallback;
}

std::optional<Node> array_member(Node value, std::string_view key) {
  auto member = find_member(value, key);
  return member && member->is_array() ? member : std::nullopt;
}

nlohmann::json string_params(std::string_view key, std::string_view value) {
  auto params = nlohmann::json::object();
  params[std::string(key)] = std::string(value);
  return params;
}

nlohmann::json string_params(std::string_view key1, std::string_view value1, std::string_view key2,
                             std::string_view value2) {
  auto params = string_params(key1, value1);
  // With equal keys the second value replaces the first.
  params[std::string(key2)] = std::string(value2);
  return params;
}

}  // namespace viewer
