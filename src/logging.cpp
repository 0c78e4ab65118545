#include "src/logging.hpp"

#include <cstdio>
#include <string>

namespace viewer::log {

// Placeholder until the filter and the line format land.
void install() { detail::max_level = static_cast<int>(Level::info); }

void write(Level, std::string_view, std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace viewer::log
