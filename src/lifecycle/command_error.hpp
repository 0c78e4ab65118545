#pragma once
#include <string>
#include <string_view>

#include "core/openrpc/transport_error.hpp"

namespace viewer {

// The error of a life-cycle command: one message, displayed as it is.
struct CommandError {
  std::string message;
};

// Each puts its prefix before the transport error's display text.
CommandError wrap_connect_error(std::string_view socket_path,
                                const arko::openrpc::TransportError& error);
CommandError wrap_register_error(const arko::openrpc::TransportError& error);
CommandError wrap_start_error(const arko::openrpc::TransportError& error);
CommandError wrap_stop_error(const arko::openrpc::TransportError& error);
CommandError wrap_status_error(const arko::openrpc::TransportError& error);
CommandError wrap_logs_error(const arko::openrpc::TransportError& error);

}  // namespace viewer
