/*
 * Writes an error as one line of text, from `detail` or, for Rpc, from the answer's error member.
 */
#include "core/openrpc/transport_error.hpp"

namespace arko::openrpc {

std::string TransportError::display() const {
  switch (kind) {
    case Kind::Connection:
      return "Connection error: " + detail;
    case Kind::Serialization:
      return "Serialization error: " + detail;
    case Kind::Deserialization:
      return "Deserialization error: " + detail;
    case Kind::Transport:
      return "Transport error: " + detail;
    case Kind::InvalidResponse:
      return "Invalid response: " + detail;
    case Kind::Rpc:
      break;
  }
  // Code -32601 with message "Method not found" and no data gives "RPC error -32601: Method not
  // found".
  std::string text = "RPC error " + std::to_string(code) + ": " + message;
  if (data) text += " (data: " + *data + ")";
  return text;
}

}  // namespace arko::openrpc
