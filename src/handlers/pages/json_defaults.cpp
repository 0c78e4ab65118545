#include "src/handlers/pages/json_defaults.hpp"

namespace viewer {

const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

std::optional<std::string> string_member(const nlohmann::json& value, std::string_view key) {
  const auto* member = find_member(value, key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::string string_or(const nlohmann::json& value, std::string_view key,
                      std::string_view fallback) {
  if (auto text = string_member(value, key)) return std::move(*text);
  return std::string(fallback);
}

std::optional<std::uint64_t> u64_value(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    if (number >= 0) return static_cast<std::uint64_t>(number);
  }
  return std::nullopt;
}

std::uint64_t u64_or(const nlohmann::json& value, std::string_view key, std::uint64_t fallback) {
  const auto* member = find_member(value, key);
  if (member == nullptr) return fallback;
  return u64_value(*member).value_or(fallback);
}

bool bool_or(const nlohmann::json& value, std::string_view key, bool fallback) {
  const auto* member = find_member(value, key);
  return member != nullptr && member->is_boolean() ? member->get<bool>() : fallback;
}

const nlohmann::json* array_member(const nlohmann::json& value, std::string_view key) {
  const auto* member = find_member(value, key);
  return member != nullptr && member->is_array() ? member : nullptr;
}

nlohmann::json string_params(std::string_view key, std::string_view value) {
  auto params = nlohmann::json::object();
  params[std::string(key)] = std::string(value);
  return params;
}

nlohmann::json string_params(std::string_view key1, std::string_view value1, std::string_view key2,
                             std::string_view value2) {
  auto params = string_params(key1, value1);
  params[std::string(key2)] = std::string(value2);
  return params;
}

}  // namespace viewer
