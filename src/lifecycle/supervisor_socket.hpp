#pragma once
// Where the supervisor listens, worked out anew for every connect.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/lifecycle/command_error.hpp"
#include "tavik_sdk/supervisor_client.hpp"

namespace viewer {

// TAVIK_SOCKET when valid UTF-8 (even empty); else HOME when valid UTF-8 (even
// empty), else "/tmp", followed by "/arko/var/sockets/tavik_server.sock".
std::string resolve_supervisor_socket();
// The same rule over given values (nullopt: the variable is unset).
std::string resolve_supervisor_socket(std::optional<std::string_view> tavik_socket,
                                      std::optional<std::string_view> home);

boost::asio::awaitable<std::expected<tavik::SupervisorClient, CommandError>> connect_supervisor();

}  // namespace viewer
