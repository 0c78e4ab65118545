#pragma once
// The one error of the supervisor transport and of the clients built on it.

#include <cstdint>
#include <optional>
#include <string>

namespace arko::openrpc {

struct TransportError {
  enum class Kind { Connection, Serialization, Deserialization, Transport, Rpc, InvalidResponse };

  Kind kind = Kind::Connection;
  std::string detail;  // every kind but Rpc
  // Rpc only: the answer's error member.
  std::int64_t code = 0;
  std::string message;
  std::optional<std::string> data;  // its compact writing

  static TransportError connection(std::string detail) {
    return with(Kind::Connection, std::move(detail));
  }
  static TransportError serialization(std::string detail) {
    return with(Kind::Serialization, std::move(detail));
  }
  static TransportError deserialization(std::string detail) {
    return with(Kind::Deserialization, std::move(detail));
  }
  static TransportError transport(std::string detail) {
    return with(Kind::Transport, std::move(detail));
  }
  static TransportError invalid_response(std::string detail) {
    return with(Kind::InvalidResponse, std::move(detail));
  }
  static TransportError rpc(std::int64_t code, std::string message,
                            std::optional<std::string> data) {
    TransportError error = with(Kind::Rpc, {});
    error.code = code;
    error.message = std::move(message);
    error.data = std::move(data);
    return error;
  }

  // "Connection error: DETAIL", ..., "RPC error CODE: MESSAGE (data: DATA)".
  std::string display() const;

 private:
  static TransportError with(Kind kind, std::string detail) {
    TransportError error;
    error.kind = kind;
    error.detail = std::move(detail);
    return error;
  }
};

}  // namespace arko::openrpc
