#include <utility>

#include "core/json/json_reader.hpp"
#include "src/proxy/proxy_request.hpp"

namespace viewer {

namespace {

nlohmann::json error_object(nlohmann::json id, std::string message) {
  return {{"error", {{"code", -32000}, {"message", std::move(message)}}},
          {"id", std::move(id)},
          {"jsonrpc", "2.0"}};
}

}  // namespace

boost::asio::awaitable<nlohmann::json> forward_rpc_request(const SharedState& state,
                                                           const nlohmann::json& body) {
  SharedState keep = state;
  nlohmann::json id = nullptr;
  if (body.is_object())
    if (auto member = body.find("id"); member != body.end()) id = *member;

  // Written anew: the books server gets the normalised form, never the browser's bytes.
  std::string bytes;
  bytes.reserve(128);
  arko::json::write_compact(body, bytes);

  auto answer = co_await proxy_request(keep->books_socket, "POST", "/rpc", "application/json",
                                       std::move(bytes));
  if (!answer) co_return error_object(std::move(id), std::move(answer.error()));

  // Neither status nor headers are looked at; a body that broke off reads as empty.
  auto value = arko::json::parse(answer->body);
  if (!value) co_return error_object(std::move(id), "Failed to parse server response");
  co_return std::move(*value);
}

}  // namespace viewer
