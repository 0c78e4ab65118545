// Compact writing. A value built in code is written by the library
// (dump(-1, ' ', false, replace)); a node is written here in one pass, with the same
// bytes as the library writes for the value read from the same text: a string is
// copied in runs between the bytes that need an escape, a floating-point number keeps
// the library's own writing.

#include "core/json/json_writer.hpp"

#include <algorithm>
#include <array>
#include <boost/container/small_vector.hpp>
#include <cstdint>

#include "core/json/node_access.hpp"
#include "core/text/byte_scan.hpp"
#include "core/text/decimal.hpp"

namespace arko::json {

namespace {

// The escape of each byte that needs one in a string ("" for the others).
using EscapeTable = text::ByteReplacements;

constexpr EscapeTable json_escapes = [] {
  EscapeTable table{};
  constexpr std::string_view controls[32] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  for (int byte = 0; byte < 32; ++byte) table[byte] = controls[byte];
  table['"'] = "\\\"";
  table['\\'] = "\\\\";
  return table;
}();

// What a script element needs besides: no markup may start or end inside it.
constexpr EscapeTable script_escapes = [] {
  EscapeTable table = json_escapes;
  table['<'] = "\\u003c";
  table['>'] = "\\u003e";
  table['&'] = "\\u0026";
  return table;
}();

// A table with the scan that finds the bytes it names.
struct Escaping {
  const EscapeTable& table;
  std::size_t (*next)(std::string_view text, std::size_t from);
};

constexpr Escaping json_escaping{json_escapes, &text::find_special<true, '"', '\\'>};
constexpr Escaping script_escaping{script_escapes,
                                   &text::find_special<true, '"', '\\', '<', '>', '&'>};

void append_escaped(std::string_view text, const Escaping& escaping, std::string& out) {
  text::append_replacing(out, text, escaping.table, escaping.next);
}

class Writer {
 public:
  // `escapes` for the strings.
  Writer(const Escaping& escapes, std::string& out) : escapes_(escapes), out_(out) {}

  // A node, as the value read from the same text.
  void value(simdjson::dom::element element) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
      case Type::NULL_VALUE:
        out_ += "null";
        return;
      case Type::BOOL:
        out_ += element.get_bool().value_unsafe() ? "true" : "false";
        return;
      case Type::INT64:
        integer(element.get_int64().value_unsafe());
        return;
      case Type::UINT64:
        integer(element.get_uint64().value_unsafe());
        return;
      case Type::DOUBLE:
        // The library's shortest form ("100.0", "1e+300"); it has nothing to escape.
        out_ += Value(element.get_double().value_unsafe()).dump();
        return;
      case Type::STRING:
        // simdjson has checked the text's UTF-8.
        string(element.get_string().value_unsafe());
        return;
      case Type::ARRAY: {
        out_ += '[';
        bool first = true;
        for (simdjson::dom::element item : array_of(element)) {
          if (!first) out_ += ',';
          first = false;
          value(item);
        }
        out_ += ']';
        return;
      }
      case Type::OBJECT:
        object(object_of(element));
        return;
    }
  }

 private:
  // The members in ascending byte order of their keys, a repeated key with its last
  // value: the order and the choice of the value's map.
  static constexpr std::size_t small_object = 16;

  void object(simdjson::dom::object members) {
    struct Member {
      std::string_view key;
      simdjson::dom::element value;
    };
    boost::container::small_vector<Member, small_object> sorted;
    sorted.reserve(members.size());
    for (simdjson::dom::key_value_pair member : members)
      sorted.push_back({member.key, member.value});
    // Stable, so that the last of equal keys is the last of its run. The usual few
    // members take an insertion sort, which needs no memory of its own.
    if (sorted.size() <= small_object) {
      for (std::size_t next = 1; next < sorted.size(); ++next) {
        Member moving = sorted[next];
        std::size_t at = next;
        for (; at > 0 && moving.key < sorted[at - 1].key; --at) sorted[at] = sorted[at - 1];
        sorted[at] = moving;
      }
    } else {
      std::ranges::stable_sort(sorted, {}, &Member::key);
    }
    out_ += '{';
    bool first = true;
    for (std::size_t at = 0; at < sorted.size(); ++at) {
      if (at + 1 < sorted.size() && sorted[at + 1].key == sorted[at].key) continue;
      if (!first) out_ += ',';
      first = false;
      string(sorted[at].key);
      out_ += ':';
      value(sorted[at].value);
    }
    out_ += '}';
  }

  template <class Number>
  void integer(Number number) {
    text::append_decimal(out_, number);
  }

  void string(std::string_view text) {
    out_ += '"';
    append_escaped(text, escapes_, out_);
    out_ += '"';
  }

  const Escaping& escapes_;
  std::string& out_;
};

// The default node, which has no document, is null.
void write_node(Node node, const Escaping& escapes, std::string& out) {
  if (NodeAccess::is_null_node(node))
    out += "null";
  else
    Writer(escapes, out).value(NodeAccess::element(node));
}

}  // namespace

void write_compact(const Value& value, std::string& out) {
  out += value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::string write_compact(const Value& value) {
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

void write_compact(Node node, std::string& out) {
  write_node(node, json_escaping, out);
}

std::string write_compact(Node node) {
  std::string out;
  write_compact(node, out);
  return out;
}

void write_compact_for_script(Node node, std::string& out) {
  write_node(node, script_escaping, out);
}

}  // namespace arko::json
