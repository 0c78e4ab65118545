/*
 * Works out where the two Unix sockets lie, the books server's and the viewer's own. Both use the
 * same subdirectory, but their base directories are chosen by different rules, so they can differ:
 * an empty HOME is skipped for the books server yet accepted for the viewer.
 */
#include "src/server/socket_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/text/utf8.hpp"

namespace viewer {

namespace {

// Joins like a path: one "/" between, none added after a trailing one, and an
// empty base gives the relative path.
std::string join_path(const std::string& base, std::string_view rest) {
  if (base.empty()) return std::string(rest);
  std::string joined = base;
  if (joined.back() != '/') joined += '/';
  joined += rest;
  return joined;
}

std::string account_home_dir() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no fixed size to suggest.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r can return 0 and still find no entry, leaving `found` null.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir)
    return {};
  // Copied into the returned string, as pw_dir points into `buffer`.
  return found->pw_dir;
}

std::string books_home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (std::string home = account_home_dir(); !home.empty()) return home;
  return "/tmp";
}

}  // namespace

std::string resolve_books_socket(const std::optional<std::string>& given) {
  // A given path is used unchanged, even if empty; only the default goes through utf8_lossy.
  if (given) return *given;
  return arko::text::utf8_lossy(
      join_path(books_home_dir(), "arko/var/sockets/arko_books_server.sock"));
}

std::string socket_base_dir() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(name);
    if (value && arko::text::is_valid_utf8(value)) return value;
  }
  return "/tmp";
}

std::string viewer_socket_dir(const std::string& base) {
  return join_path(base, "arko/var/sockets");
}

std::string viewer_socket_path(const std::string& base) {
  return join_path(viewer_socket_dir(base), "arko_books_viewer.sock");
}

}  // namespace viewer
