#pragma once
// The JSON-RPC 2.0 envelopes of the supervisor transport: the request as written,
// the response and its error member as read.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/record_reader.hpp"
#include "core/openrpc/transport_error.hpp"

namespace arko::openrpc {

struct JsonRpcError {
  std::int64_t code = 0;
  std::string message;
  std::optional<json::Node> data;  // null counts as absent
};

struct JsonRpcResponse {
  std::string jsonrpc;               // never compared with "2.0"
  std::optional<json::Node> result;  // null counts as absent
  std::optional<JsonRpcError> error;
  std::uint64_t id = 0;  // never compared with the request's id
};

const json::RecordSpec& describe_record(std::type_identity<JsonRpcError>);
const json::RecordSpec& describe_record(std::type_identity<JsonRpcResponse>);

// Compact, keys in the order jsonrpc, method, params, id; Serialization when a
// string cannot be written (invalid UTF-8).
std::expected<std::string, TransportError> write_request(std::string_view method,
                                                         const nlohmann::ordered_json& params,
                                                         std::uint64_t id);

// An answer's result member, inside the document read from the answer.
struct RpcResult {
  json::Document document;
  json::Node result;
};

// From the body bytes of a 2xx answer to the result member: UTF-8, envelope, error
// member, presence of the result. `readable` as for `json::Document::read`.
std::expected<RpcResult, TransportError> read_result(std::string_view body,
                                                     std::size_t readable = 0);

}  // namespace arko::openrpc
