#pragma once
// The one pass over a JSON text shared by the value reader and the record reader:
// nlohmann's SAX parser drives a handler that keeps the nesting (limited to 127
// levels), what the parser expects next and the byte offset behind each event, and
// hands every event with that offset to a sink. A failure is described from that
// state and the few bytes the parser read since the last event.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json_reader.hpp"

namespace arko::json::one_pass {

inline bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// `message` followed by " at line L column C" for the byte offset (columns count
// bytes from 0 at a line's start; the offset is clamped to the text).
std::string at_line_column(std::string message, std::string_view text, std::size_t offset);

// What the parser expects after the last event.
enum class Expect : std::uint8_t {
  value,      // the first value, or one inside an array or behind a colon
  key,        // an object's key (or its end right after the brace)
  colon,      // behind a key
  separator,  // a comma or the end, behind a value inside a container
  done,       // the first value is complete
};

// Counts the bytes the parser takes from the text.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at;
  std::size_t* taken;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    ++*taken;
    return *this;
  }
  CountingIterator operator++(int) {
    auto before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at == other.at; }
};

class Tracker {
 public:
  static constexpr std::size_t max_depth = 127;

  explicit Tracker(std::string_view text) : text_(text) { containers_.reserve(16); }

  bool open(bool is_array, std::size_t end) {
    if (containers_.size() == max_depth) {
      depth_exceeded_ = true;
      end_ = end;
      return false;
    }
    containers_.push_back(is_array);
    expect_ = is_array ? Expect::value : Expect::key;
    end_ = end;
    return true;
  }
  void close(std::size_t end) {
    containers_.pop_back();
    after_value(end);
  }
  void key(std::size_t end) {
    expect_ = Expect::colon;
    end_ = end;
  }
  void after_value(std::size_t end, bool scalar = false) {
    expect_ = containers_.empty() ? Expect::done : Expect::separator;
    end_ = end;
    top_scalar_ = scalar && containers_.empty();
  }
  void fail(std::size_t position) {
    failed_ = true;
    error_position_ = position;
  }
  bool failed() const { return failed_ || depth_exceeded_; }

  // Where the token after the last event starts, behind the separator the parser
  // takes before it, and what the parser expects there.
  std::pair<std::size_t, Expect> next_token() const;

  // The end of the number that starts the next token (the parser reads one byte past
  // a number, so the bytes taken do not tell).
  std::size_t number_end() const;

  // The reader's description of the failure, with its line and column.
  std::string describe_failure() const;

 private:
  std::string describe_eof() const;
  std::string describe_expectation(Expect expect, std::size_t token_start) const;
  std::string describe_literal_fault(Expect expect) const;

  std::string_view text_;
  std::vector<bool> containers_;  // true for an array, innermost last
  Expect expect_ = Expect::value;
  std::size_t end_ = 0;      // offset behind the last event (behind the bracket that went too deep)
  bool top_scalar_ = false;  // the first value is a number or a literal
  bool depth_exceeded_ = false;
  bool failed_ = false;
  std::size_t error_position_ = 0;  // bytes the parser read, the end of input counting as one
};

// The SAX handler: every event goes to the sink with the offset behind it. A sink
// has null(end), boolean(v, end), signed_integer(v, end), unsigned_integer(v, end),
// floating(v, end), string(std::string&, end), key(std::string&, end),
// open(is_array, end) and close(is_array, end).
template <class Sink>
class Handler {
 public:
  Handler(std::string_view text, Sink& sink) : tracker(text), sink_(sink) {}

  bool null() {
    sink_.null(taken);
    tracker.after_value(taken, true);
    return true;
  }
  bool boolean(bool value) {
    sink_.boolean(value, taken);
    tracker.after_value(taken, true);
    return true;
  }
  bool number_integer(Value::number_integer_t value) {
    auto end = tracker.number_end();
    sink_.signed_integer(value, end);
    tracker.after_value(end, true);
    return true;
  }
  bool number_unsigned(Value::number_unsigned_t value) {
    auto end = tracker.number_end();
    sink_.unsigned_integer(value, end);
    tracker.after_value(end, true);
    return true;
  }
  bool number_float(Value::number_float_t value, const Value::string_t&) {
    auto end = tracker.number_end();
    sink_.floating(value, end);
    tracker.after_value(end, true);
    return true;
  }
  bool string(Value::string_t& value) {
    sink_.string(value, taken);
    tracker.after_value(taken);
    return true;
  }
  bool binary(Value::binary_t&) { return false; }
  bool key(Value::string_t& value) {
    sink_.key(value, taken);
    tracker.key(taken);
    return true;
  }
  bool start_object(std::size_t) {
    if (!tracker.open(false, taken)) return false;
    sink_.open(false, taken);
    return true;
  }
  bool end_object() {
    sink_.close(false, taken);
    tracker.close(taken);
    return true;
  }
  bool start_array(std::size_t) {
    if (!tracker.open(true, taken)) return false;
    sink_.open(true, taken);
    return true;
  }
  bool end_array() {
    sink_.close(true, taken);
    tracker.close(taken);
    return true;
  }
  bool parse_error(std::size_t position, const std::string&, const Value::exception&) {
    tracker.fail(position);
    return false;
  }

  Tracker tracker;
  std::size_t taken = 0;

 private:
  Sink& sink_;
};

// Reads exactly one value with only whitespace after it; the error is the reader's
// description.
template <class Sink>
std::expected<void, std::string> read(std::string_view text, Sink& sink) {
  // The reader takes no byte order mark; a value cannot begin with one.
  if (text.starts_with("\xEF\xBB\xBF"))
    return std::unexpected(at_line_column("expected value", text, 1));
  Handler<Sink> handler(text, sink);
  CountingIterator first{text.data(), &handler.taken};
  CountingIterator last{text.data() + text.size(), &handler.taken};
  bool ok = false;
  try {
    ok = Value::sax_parse(first, last, &handler, Value::input_format_t::json, true);
  } catch (const Value::exception&) {
    ok = false;
  }
  if (!ok || handler.tracker.failed()) {
    if (!handler.tracker.failed()) handler.tracker.fail(handler.taken);
    return std::unexpected(handler.tracker.describe_failure());
  }
  return {};
}

}  // namespace arko::json::one_pass
