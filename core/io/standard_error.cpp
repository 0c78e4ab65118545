/*
 * Flushes standard output, then writes the text straight to the descriptor, piece by piece.
 */
#include "core/io/standard_error.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace arko::io {

void write_standard_error(std::string_view text) {
  std::fflush(stdout);  // what was printed before stays before
  while (!text.empty()) {
    ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // Any other failure, or zero bytes written, drops the rest unreported.
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace arko::io
