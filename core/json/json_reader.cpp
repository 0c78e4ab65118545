#include "core/json/json_reader.hpp"

namespace arko::json {

// Placeholder until the reader with its descriptions lands.
std::expected<Value, std::string> parse(std::string_view text) {
  auto value = Value::parse(text, nullptr, false);
  if (value.is_discarded()) return std::unexpected(std::string("expected value"));
  return value;
}

void write_compact(const Value& value, std::string& out) {
  out += value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::string write_compact(const Value& value) {
  std::string out;
  write_compact(value, out);
  return out;
}

}  // namespace arko::json
