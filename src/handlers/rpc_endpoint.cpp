#include <utility>

#include "core/json/json_reader.hpp"
#include "core/text/ascii.hpp"
#include "src/handlers/handlers.hpp"
#include "src/handlers/service_endpoints.hpp"
#include "src/proxy/proxy_request.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

using arko::text::iequals;
using arko::text::is_token;
using arko::text::trim;

// application/json or application/<anything>+json, any letter case, parameters allowed.
bool is_json_media_type(std::string_view value) {
  auto media = trim(value.substr(0, value.find(';')));
  auto slash = media.find('/');
  if (slash == std::string_view::npos) return false;
  auto type = media.substr(0, slash);
  auto subtype = media.substr(slash + 1);
  if (!iequals(type, "application") || !is_token(subtype)) return false;
  return iequals(subtype, "json") ||
         (subtype.size() > 5 && iequals(subtype.substr(subtype.size() - 5), "+json"));
}

// The JSON body, or the plain-text answer that refuses it.
std::expected<nlohmann::json, Response> read_json_body(const Request& request) {
  if (!request.content_type || !is_json_media_type(*request.content_type))
    return std::unexpected(
        text_response(415, "Expected request with `Content-Type: application/json`"));
  if (request.body_status == BodyStatus::too_large)
    return std::unexpected(
        text_response(413, "Failed to buffer the request body: length limit exceeded"));
  if (request.body_status == BodyStatus::failed)
    return std::unexpected(
        text_response(400, "Failed to buffer the request body: " + request.body_error));
  auto value = arko::json::parse(request.body);
  if (!value)
    return std::unexpected(
        text_response(400, "Failed to parse the request body as JSON: " + value.error()));
  return std::move(*value);
}

}  // namespace

awaitable<Response> handle_rpc_proxy(const RequestContext& ctx) {
  auto body = read_json_body(ctx.request);
  if (!body) co_return std::move(body.error());

  std::string_view method;
  nlohmann::json id = nullptr;
  if (body->is_object()) {
    if (auto member = body->find("method"); member != body->end() && member->is_string())
      method = member->get_ref<const std::string&>();
    if (auto member = body->find("id"); member != body->end()) id = *member;
  }

  nlohmann::json answer;
  if (method == "rpc.discover") {
    answer = {{"id", std::move(id)}, {"jsonrpc", "2.0"}, {"result", build_openrpc_spec()}};
  } else {
    answer = co_await forward_rpc_request(ctx.state, *body);
  }
  co_return json_response(arko::json::write_compact(answer));
}

}  // namespace viewer
