// Compact writing, byte for byte what the library's dump(-1, ' ', false, replace)
// writes, in one pass over the value without its per-byte UTF-8 state machine: a
// string is copied in runs between the bytes that need an escape. A string with
// invalid UTF-8 and a floating-point number keep the library's own writing.

#include <array>
#include <charconv>
#include <cstdint>

#include "core/json/json_reader.hpp"
#include "core/text/utf8.hpp"

namespace arko::json {

namespace {

void write_by_library(const Value& value, std::string& out) {
  out += value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

template <class Number>
void write_integer(Number number, std::string& out) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// False, with nothing written, for a string that is not valid UTF-8.
bool write_string(const std::string& text, std::string& out) {
  static constexpr char hex[] = "0123456789abcdef";
  std::size_t start = out.size();
  out += '"';
  static constexpr auto escaped = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) table[byte] = true;
    table['"'] = table['\\'] = true;
    return table;
  }();
  std::size_t from = 0;
  unsigned char high = 0;  // any byte of 0x80 or more sets the top bit
  for (std::size_t at = 0; at < text.size(); ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    high |= byte;
    if (!escaped[byte]) continue;
    out.append(text, from, at - from);
    from = at + 1;
    switch (byte) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
  }
  if (high >= 0x80 && !text::is_valid_utf8(text)) {
    out.resize(start);
    return false;
  }
  out.append(text, from);
  out += '"';
  return true;
}

// Where the replacement characters of invalid UTF-8 go is the library's rule.
void write_text(const std::string& text, std::string& out) {
  if (!write_string(text, out)) write_by_library(Value(text), out);
}

void write_value(const Value& value, std::string& out) {
  switch (value.type()) {
    case Value::value_t::null:
      out += "null";
      return;
    case Value::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case Value::value_t::number_integer:
      write_integer(value.get<Value::number_integer_t>(), out);
      return;
    case Value::value_t::number_unsigned:
      write_integer(value.get<Value::number_unsigned_t>(), out);
      return;
    case Value::value_t::string:
      write_text(value.get_ref<const Value::string_t&>(), out);
      return;
    case Value::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value.get_ref<const Value::array_t&>()) {
        if (!first) out += ',';
        first = false;
        write_value(item, out);
      }
      out += ']';
      return;
    }
    case Value::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.get_ref<const Value::object_t&>()) {
        if (!first) out += ',';
        first = false;
        write_text(key, out);
        out += ':';
        write_value(item, out);
      }
      out += '}';
      return;
    }
    default:  // floating point, binary, discarded
      write_by_library(value, out);
  }
}

}  // namespace

void write_compact(const Value& value, std::string& out) {
  write_value(value, out);
}

std::string write_compact(const Value& value) {
  std::string out;
  write_value(value, out);
  return out;
}

}  // namespace arko::json
