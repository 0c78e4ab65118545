/*
 * Turns a transport failure into the one-line message a command shows, with a prefix that tells
 * which step failed. The wrapped error is flattened to text, so callers cannot branch on its kind
 * afterwards.
 */
#include "src/lifecycle/command_error.hpp"

namespace viewer {

using arko::openrpc::TransportError;

// Names the socket path too, since it depends on the environment.
CommandError wrap_connect_error(std::string_view socket_path, const TransportError& error) {
  return {"Failed to connect to tavik at " + std::string(socket_path) + ": " + error.display()};
}
CommandError wrap_register_error(const TransportError& error) {
  return {"Failed to register service: " + error.display()};
}
CommandError wrap_start_error(const TransportError& error) {
  return {"Failed to start service: " + error.display()};
}
CommandError wrap_stop_error(const TransportError& error) {
  return {"Failed to stop service: " + error.display()};
}
CommandError wrap_status_error(const TransportError& error) {
  return {"Failed to get status: " + error.display()};
}
CommandError wrap_logs_error(const TransportError& error) {
  return {"Failed to get logs: " + error.display()};
}

}  // namespace viewer
