/*
 * Builds the JSON text of a request and takes an answer's bytes back to its result node. An answer
 * passes its checks in a fixed order, UTF-8, JSON, envelope, error member, result, and the first
 * that fails decides the TransportError. The two record specs name the members that the envelope
 * reading looks for.
 */
#include "core/openrpc/json_rpc.hpp"

#include "core/json/json_writer.hpp"
#include "core/text/utf8.hpp"

namespace arko::openrpc {

const json::RecordSpec& describe_record(std::type_identity<JsonRpcError>) {
  static constexpr json::FieldSpec fields[] = {
      json::field<&JsonRpcError::code>("code"),
      json::field<&JsonRpcError::message>("message"),
      json::field<&JsonRpcError::data>("data"),
  };
  // Static because the caller gets a reference to it, which must stay valid after the return.
  static constexpr json::RecordSpec spec{"JsonRpcError", fields};
  return spec;
}

const json::RecordSpec& describe_record(std::type_identity<JsonRpcResponse>) {
  static constexpr json::FieldSpec fields[] = {
      json::field<&JsonRpcResponse::jsonrpc>("jsonrpc"),
      json::field<&JsonRpcResponse::result>("result"),
      json::field<&JsonRpcResponse::error>("error"),
      json::field<&JsonRpcResponse::id>("id"),
  };
  static constexpr json::RecordSpec spec{"JsonRpcResponse", fields};
  return spec;
}

std::expected<std::string, TransportError> write_request(std::string_view method,
                                                         const nlohmann::ordered_json& params,
                                                         std::uint64_t id) {
  // An ordered object writes its keys in the order they are inserted, so the assignments below fix
  // the order in the text.
  nlohmann::ordered_json request = nlohmann::ordered_json::object();
  request["jsonrpc"] = "2.0";
  request["method"] = method;
  request["params"] = params;
  request["id"] = id;
  // Strings are stored unchecked above; dump() is what throws on invalid UTF-8.
  try {
    return request.dump();
  } catch (const nlohmann::ordered_json::exception& error) {
    return std::unexpected(TransportError::serialization(error.what()));
  }
}

namespace {

std::string describe_utf8_fault(const text::Utf8Fault& fault) {
  // A length of zero marks a sequence cut off by the end of the text, so there is no byte count to
  // tell.
  if (fault.length == 0)
    return "incomplete utf-8 byte sequence from index " + std::to_string(fault.index);
  return "invalid utf-8 sequence of " + std::to_string(fault.length) + " bytes from index " +
         std::to_string(fault.index);
}

}  // namespace

std::expected<RpcResult, TransportError> read_result(std::string_view body, std::size_t readable) {
  if (auto fault = text::find_utf8_fault(body))
    return std::unexpected(TransportError::deserialization("Response is not valid UTF-8: " +
                                                           describe_utf8_fault(*fault)));

  auto document = json::Document::read(body, readable);
  if (!document)
    return std::unexpected(
        TransportError::deserialization("Failed to parse response: " + document.error()));
  auto response = json::read_record_text<JsonRpcResponse>(*document, body);
  if (!response)
    return std::unexpected(
        TransportError::deserialization("Failed to parse response: " + response.error()));

  // An answer with both members is an error answer.
  if (response->error) {
    auto& error = *response->error;
    std::optional<std::string> data;
    // The document ends with this function, so the error's data leaves as text and not as a node.
    if (error.data) data = json::write_compact(*error.data);
    return std::unexpected(
        TransportError::rpc(error.code, std::move(error.message), std::move(data)));
  }
  // An answer such as {"jsonrpc":"2.0","result":null,"id":1} also ends here.
  if (!response->result)
    return std::unexpected(
        TransportError::invalid_response("Response contains neither result nor error"));
  // The node lies inside the document, so both are handed over together.
  return RpcResult{std::move(*document), *response->result};
}

}  // namespace arko::openrpc
