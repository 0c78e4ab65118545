#include <utility>

#include "core/json/json_writer.hpp"
#include "core/text/ascii.hpp"
#include "src/handlers/handlers.hpp"
#include "src/handlers/service_endpoints.hpp"
#include "src/proxy/rpc_forward.hpp"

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
  // The suffix needs something before it: "problem+json" (12 characters) passes, a bare "+json"
  // (5) does not.
  return iequals(subtype, "json") ||
         (subtype.size() > 5 && iequals(subtype.substr(subtype.size() - 5), "+json"));
}

// The JSON body, or the plain-text answer that refuses it.
std::expected<arko::json::Document, Response> read_json_body(const Request& request) {
  if (!request.content_type || !is_json_media_type(*request.content_type))
    return std::unexpected(
        text_response(415, "Expected request with `Content-Type: application/json`"));
  if (request.body_status == BodyStatus::too_large)
    return std::unexpected(
        text_response(413, "Failed to buffer the request body: length limit exceeded"));
  if (request.body_status == BodyStatus::failed)
    return std::unexpected(
        text_response(400, "Failed to buffer the request body: " + request.body_error));
  auto value = arko::json::Document::read(request.body, request.body.capacity());
  if (!value)
    return std::unexpected(
        text_response(400, "Failed to parse the request body as JSON: " + value.error()));
  return std::move(*value);
}

}  // namespace

awaitable<Response> handle_rpc_proxy(const RequestContext& ctx) {
  auto body = read_json_body(ctx.request);
  if (!body) co_return std::move(body.error());

  arko::json::Node call = body->root();
  std::string_view method = call.member("method").value_or(arko::json::Node()).string();
  if (method != "rpc.discover")
    co_return json_response(co_await forward_rpc_request(ctx.state, call));

  // {"id":...,"jsonrpc":"2.0","result":...}, keys in order.
  std::string answer = R"({"id":)";
  arko::json::write_compact(call.member("id").value_or(arko::json::Node()), answer);
  answer += R"(,"jsonrpc":"2.0","result":)";
  arko::json::write_compact(build_openrpc_spec(), answer);
  answer += '}';
  co_return json_response(std::move(answer));
}

}  // namespace viewer
