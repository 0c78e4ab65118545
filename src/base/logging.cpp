/*
 * Decides which log records pass, formats them and writes them to standard output. install()
 * parses the environment into one shared sink, publishes it through `sink_ready` and only then
 * raises `detail::max_level`, which opens the cheap check made before write(). write() then
 * applies the full filter, builds the line in a buffer of its own thread and hands it to
 * write_line(). Records that arrive before install() has published the sink are dropped.
 */
#include "src/base/logging.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/io/standard_error.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"

namespace viewer::log {

namespace {

std::string_view trim(std::string_view text) {
  return arko::text::trim(text, " \t\n\r");
}

std::optional<Level> parse_level(std::string_view word) {
  static constexpr std::pair<std::string_view, Level> names[] = {
      {"off", Level::off},   {"error", Level::error}, {"warn", Level::warn},
      {"info", Level::info}, {"debug", Level::debug}, {"trace", Level::trace}};
  for (const auto& [name, level] : names)
    if (arko::text::iequals(word, name)) return level;
  return std::nullopt;
}

std::optional<Directive> parse_directive(std::string_view piece) {
  auto equals = piece.find('=');
  if (equals == std::string_view::npos) {
    auto level = parse_level(piece);
    if (!level) return std::nullopt;
    return Directive{std::nullopt, *level};
  }
  // The first '=' splits, so in "a=b=info" the level word is "b=info" and the piece is refused.
  // Only the outer ends of a piece were trimmed: a blank beside the '=' stays part of the target
  // or the level word.
  auto target = piece.substr(0, equals);
  auto level = parse_level(piece.substr(equals + 1));
  if (target.empty() || !level) return std::nullopt;
  return Directive{std::string(target), *level};
}

std::optional<std::string> read_env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void append_padded(std::string& out, long long value, int width) {
  // Room for any 64-bit value with its sign (20 characters), so to_chars cannot run out of space
  // and `ec` needs no check.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  // The value 7 with width 2 becomes "07"; a value wider than `width` is written whole.
  for (auto length = end - digits; length < width; ++length) out += '0';
  out.append(digits, end);
}

// 2026-01-02T03:04:05.123456Z
void append_time(std::string& out, std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  // floor rounds towards the past, also for times before 1970, so `micros - day` is never negative
  // and splits cleanly into hours, minutes and seconds.
  auto micros = floor<microseconds>(now);
  auto day = floor<days>(micros);
  year_month_day date{day};
  hh_mm_ss time{micros - day};
  append_padded(out, static_cast<int>(date.year()), 4);
  out += '-';
  append_padded(out, static_cast<unsigned>(date.month()), 2);
  out += '-';
  append_padded(out, static_cast<unsigned>(date.day()), 2);
  out += 'T';
  append_padded(out, time.hours().count(), 2);
  out += ':';
  append_padded(out, time.minutes().count(), 2);
  out += ':';
  append_padded(out, time.seconds().count(), 2);
  out += '.';
  append_padded(out, time.subseconds().count(), 6);
  out += 'Z';
}

// Every text is five characters wide, so that messages start in the same column.
std::string_view level_text(Level level) {
  switch (level) {
    case Level::error:
      return "ERROR";
    case Level::warn:
      return " WARN";
    case Level::info:
      return " INFO";
    case Level::debug:
      return "DEBUG";
    case Level::trace:
      return "TRACE";
    case Level::off:
      break;
  }
  return "  OFF";
}

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::error:
      return "\x1b[31m";  // red
    case Level::warn:
      return "\x1b[33m";  // yellow
    case Level::info:
      return "\x1b[32m";  // green
    case Level::debug:
      return "\x1b[34m";  // blue
    case Level::trace:
      return "\x1b[35m";  // magenta
    case Level::off:
      break;
  }
  return "";
}

constexpr std::string_view dim = "\x1b[2m";
constexpr std::string_view reset = "\x1b[0m";

std::optional<std::chrono::system_clock::time_point> read_clock() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return std::nullopt;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

// One write under the standard-output lock, so lines of different threads never
// interleave; whatever stdio holds goes out first to keep the order of output.
void write_line(std::string_view line) {
  flockfile(stdout);
  // The unlocked variant is enough, since this thread already holds the lock of stdout.
  fflush_unlocked(stdout);
  int failure = 0;
  while (!line.empty()) {
    ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
    if (written >= 0) {
      // A write may take only part of the line; the loop goes on with the rest, and an interrupted
      // call is simply repeated.
      line.remove_prefix(static_cast<std::size_t>(written));
    } else if (errno != EINTR) {
      // Kept at once, because the calls that follow may change errno. The rest of the line is
      // given up.
      failure = errno;
      break;
    }
  }
  funlockfile(stdout);
  if (failure != 0)
    arko::io::write_standard_error(
        std::string("arko_books_viewer: a log line could not be written to standard output: ") +
        std::strerror(failure) + "\n");
}

struct Sink {
  Filter filter;
  bool colour = true;
};

// Written once by install() before `sink_ready` is published; read-only afterwards.
Sink sink;
std::atomic<bool> sink_ready{false};
// Separate from `sink_ready`: this one is claimed before the sink is filled, the other set after
// it.
std::atomic<bool> installed{false};

}  // namespace

// With "arko_books_viewer=info,warn", a debug record of arko_books_viewer is refused by its own
// directive, though info passes; a record of another target needs warn or error. The longest match
// decides alone, even when the bare level would let more through.
bool Filter::passes(Level level, std::string_view target) const {
  const Directive* best = nullptr;  // longest matching target
  const Directive* bare = nullptr;
  for (const auto& directive : directives) {
    if (!directive.target) {
      bare = &directive;
    } else if (target.starts_with(*directive.target) &&
               (!best || directive.target->size() >= best->target->size())) {
      best = &directive;
    }
  }
  const Directive* chosen = best ? best : bare;
  // `off` is 0 and would otherwise be below every threshold.
  return chosen && level != Level::off &&
         static_cast<int>(level) <= static_cast<int>(chosen->level);
}

// An upper bound over all targets: a record above it cannot pass, one below it may still be
// refused by passes(). Without directives it is `off`.
Level Filter::max_level() const {
  Level most = Level::off;
  for (const auto& directive : directives)
    if (static_cast<int>(directive.level) > static_cast<int>(most)) most = directive.level;
  return most;
}

std::optional<Filter> parse_directives(std::string_view text) {
  Filter filter;
  while (true) {
    auto comma = text.find(',');
    // Without a comma `comma` is npos, and substr then takes all that is left.
    auto piece = trim(text.substr(0, comma));
    if (!piece.empty()) {
      auto directive = parse_directive(piece);
      // One bad piece rejects the whole text, including the directives already read.
      if (!directive) return std::nullopt;
      filter.directives.push_back(std::move(*directive));
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

Filter parse_filter(const std::optional<std::string>& value) {
  // Parsed once, on the first call. `default_filter` must stay parseable, since the result is
  // dereferenced unchecked.
  static const Filter fallback = *parse_directives(default_filter);
  if (!value || !arko::text::is_valid_utf8(*value)) return fallback;
  return parse_directives(*value).value_or(fallback);
}

bool colour_enabled(const std::optional<std::string>& no_color) {
  return !(no_color && !no_color->empty() && arko::text::is_valid_utf8(*no_color));
}

// Without colour an info line reads "2026-01-02T03:04:05.123456Z  INFO message"; the second blank
// comes from the padded level.
void format_line(std::string& out, std::optional<std::chrono::system_clock::time_point> now,
                 Level level, std::string_view message, bool colour) {
  if (colour) out += dim;
  if (now)
    append_time(out, *now);
  else
    out += "<unknown time>";
  if (colour) out += reset;
  out += ' ';
  if (colour) out += level_colour(level);
  out += level_text(level);
  if (colour) out += reset;
  out += ' ';
  out += message;
  out += '\n';
}

void install() {
  // The exchange lets exactly one caller through, even when two threads arrive together.
  if (installed.exchange(true)) {
    arko::io::write_standard_error(
        "Unable to install global subscriber: a global subscriber is already installed\n");
    std::abort();
  }
  sink.filter = parse_filter(read_env("ARKO_LOG"));
  sink.colour = colour_enabled(read_env("NO_COLOR"));
  // The release store comes after both fields are filled, so a thread that sees true also sees the
  // finished sink.
  sink_ready.store(true, std::memory_order_release);
  detail::max_level.store(static_cast<int>(sink.filter.max_level()), std::memory_order_release);
}

void write(Level level, std::string_view target, std::string_view message) {
  // This acquire load makes reading the sink sound; may_pass() loads its level relaxed and orders
  // nothing.
  if (!sink_ready.load(std::memory_order_acquire) || !sink.filter.passes(level, target)) return;
  // One buffer per thread keeps its capacity between records and needs no lock while the line is
  // built.
  thread_local std::string line;
  line.clear();
  format_line(line, read_clock(), level, message, sink.colour);
  write_line(line);
}

}  // namespace viewer::log
