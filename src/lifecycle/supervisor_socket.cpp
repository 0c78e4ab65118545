/*
 * Works out the supervisor's socket path from the environment and connects to it. The rule itself
 * is a function of two given values, and the overload without parameters feeds it the real
 * variables.
 */
#include "src/lifecycle/supervisor_socket.hpp"

#include <cstdlib>

#include "core/text/utf8.hpp"

namespace viewer {

namespace {

// The view points into the environment itself, so it must be copied before a variable changes; the
// resolver returns an owned string.
std::optional<std::string_view> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

std::string resolve_supervisor_socket(std::optional<std::string_view> tavik_socket,
                                      std::optional<std::string_view> home) {
  if (tavik_socket && arko::text::is_valid_utf8(*tavik_socket)) return std::string(*tavik_socket);
  // Only an unset or invalid HOME leads to "/tmp"; an empty one gives
  // "/arko/var/sockets/tavik_server.sock".
  std::string base = home && arko::text::is_valid_utf8(*home) ? std::string(*home) : "/tmp";
  // Plain concatenation: a trailing slash in HOME stays, doubled.
  return base + "/arko/var/sockets/tavik_server.sock";
}

std::string resolve_supervisor_socket() {
  return resolve_supervisor_socket(environment("TAVIK_SOCKET"), environment("HOME"));
}

boost::asio::awaitable<std::expected<tavik::SupervisorClient, CommandError>> connect_supervisor() {
  std::string path = resolve_supervisor_socket();
  auto client = co_await tavik::connect_unix(path);
  if (!client) co_return std::unexpected(wrap_connect_error(path, client.error()));
  co_return std::move(*client);
}

}  // namespace viewer
