#pragma once
#include <optional>
#include <string>

namespace viewer {

// The books server's socket: `--socket`/ARKO_BOOKS_SOCKET, else
// HOME (non-empty, any bytes) or the account database or "/tmp", joined with
// "arko/var/sockets/arko_books_server.sock"; invalid UTF-8 replaced.
std::string resolve_books_socket(const std::optional<std::string>& given);

// The viewer socket's base: HOME if set and valid UTF-8 (even empty), else
// USERPROFILE on the same terms, else "/tmp". Read anew on every call.
std::string socket_base_dir();

// `base` joined with "arko/var/sockets" as a path (an empty base stays relative).
std::string viewer_socket_dir(const std::string& base);
std::string viewer_socket_path(const std::string& base);

}  // namespace viewer
