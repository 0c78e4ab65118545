#pragma once
// The log facade: records with a level, a target and a message, filtered by the
// directives of ARKO_LOG and written one whole line at a time to standard output.

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viewer::log {

// Most severe first; a record passes a directive when its level <= the directive's.
enum class Level : int { off = 0, error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

inline constexpr std::string_view own_target = "arko_books_viewer";
inline constexpr std::string_view default_filter = "arko_books_viewer=info,warn";

// A bare level (no target) or target=level; the target matches as a prefix.
struct Directive {
  std::optional<std::string> target;
  Level level = Level::off;
  bool operator==(const Directive&) const = default;
};

struct Filter {
  std::vector<Directive> directives;  // none: nothing passes

  // The longest matching target wins, a bare level covers the rest; among equals
  // the later directive wins.
  bool passes(Level level, std::string_view target) const;
  // The most verbose level any directive can pass.
  Level max_level() const;
  bool operator==(const Filter&) const = default;
};

// The directives of a comma-separated text, empty pieces skipped; nullopt when any
// piece is not a directive.
std::optional<Filter> parse_directives(std::string_view text);

// The filter for a value of ARKO_LOG as raw bytes (nullopt: unset). Unset, not
// UTF-8 or not parseable gives the default filter; a value without any directive
// gives a filter that passes nothing.
Filter parse_filter(const std::optional<std::string>& value);

// Colour for a value of NO_COLOR as raw bytes: off only when set, UTF-8 and not empty.
bool colour_enabled(const std::optional<std::string>& no_color);

// Appends one complete line, newline included. `now` is nullopt when the clock
// could not be read.
void format_line(std::string& out, std::optional<std::chrono::system_clock::time_point> now,
                 Level level, std::string_view message, bool colour);

namespace detail {
// The most verbose level any directive can pass; `off` until install() ran.
inline std::atomic<int> max_level{0};
}  // namespace detail

inline bool may_pass(Level level) {
  return static_cast<int>(level) <= detail::max_level.load(std::memory_order_relaxed);
}

// Reads NO_COLOR and ARKO_LOG and installs the process-wide sink; aborts with
// "Unable to install global subscriber" when called twice.
void install();

// Full filter check and write; call only after may_pass().
void write(Level level, std::string_view target, std::string_view message);

}  // namespace viewer::log

// The level check comes before the message is built.
#define ARKO_LOG(level, message)                                         \
  do {                                                                   \
    if (::viewer::log::may_pass(level))                                  \
      ::viewer::log::write(level, ::viewer::log::own_target, (message)); \
  } while (0)
#define LOG_INFO(message) ARKO_LOG(::viewer::log::Level::info, message)
#define LOG_DEBUG(message) ARKO_LOG(::viewer::log::Level::debug, message)
