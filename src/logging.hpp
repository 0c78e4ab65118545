#pragma once
// The log facade: records with a level, a target and a message, filtered by the
// directives of ARKO_LOG and written one whole line at a time to standard output.

#include <atomic>
#include <string_view>

namespace viewer::log {

// Most severe first; a record passes a directive when its level <= the directive's.
enum class Level : int { off = 0, error = 1, warn = 2, info = 3, debug = 4, trace = 5 };

inline constexpr std::string_view own_target = "arko_books_viewer";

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
#define ARKO_LOG(level, message)                                                   \
  do {                                                                            \
    if (::viewer::log::may_pass(level))                                           \
      ::viewer::log::write(level, ::viewer::log::own_target, (message));          \
  } while (0)
#define LOG_INFO(message) ARKO_LOG(::viewer::log::Level::info, message)
#define LOG_DEBUG(message) ARKO_LOG(::viewer::log::Level::debug, message)
