#include "src/proxy/pass_through_routes.hpp"

#include <algorithm>
#include <utility>

#include "core/text/ascii.hpp"
#include "core/text/url.hpp"
#include "src/proxy/passed_answer.hpp"
#include "src/proxy/proxy_request.hpp"
#include "src/server/router.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

constexpr std::string_view octet_stream = "application/octet-stream";

// Outside input must not choose which of the books server's routes it reaches.
Response dot_segment_refused() {
  return text_response(400, "Invalid URL: dot segment in path");
}

// A target as received: its segments as written and once decoded ("..%2F" is "../").
bool has_dot_segment_as_sent(std::string_view target) {
  std::string_view path = target_path(target);
  return has_dot_segment(path) || has_dot_segment(arko::text::percent_decode(path));
}

// An answer that broke off within its first part is a failed forward, never a short
// success.
std::optional<Response> broken_off(const PassedAnswer& upstream) {
  if (upstream.head.body_error.empty()) return std::nullopt;
  return text_response(502,
                       "Failed to read the books server's answer: " + upstream.head.body_error);
}

// A HEAD fetched with a GET: the body only counts, for the length its head gives.
bool answers_head(const RequestContext& ctx) {
  return ctx.request.method == "HEAD";
}

void lower_in_place(std::string& name) {
  std::ranges::transform(name, name.begin(), arko::text::ascii_lower);
}

// The first value of that header, as the books server sent it.
std::string* find_header(PassedAnswer& answer, std::string_view name) {
  return arko::net::find_header(answer.head.headers, name);
}

// A pass-through answer always has a body to go with its status.
Response answer_with(PassedAnswer& upstream) {
  Response response;
  response.status = upstream.head.status;
  response.body = std::move(upstream.head.body);
  response.rest = std::move(upstream.rest);
  return response;
}

// Every header passes but Date (the viewer sends its own); a repeated name keeps its
// last value. Names go out in lower case, as every answer of the viewer's. The
// connection writer frames the body it sends itself, whatever Content-Length or
// Transfer-Encoding said here.
void pass_all_headers(PassedAnswer& upstream, Response& response) {
  response.headers.reserve(upstream.head.headers.size() + 1);
  response.headers.push_back({"content-type", std::string(octet_stream)});
  for (auto& header : upstream.head.headers) {
    lower_in_place(header.name);
    if (header.name == "date") continue;
    auto same = std::ranges::find_if(response.headers,
                                     [&](const Header& h) { return h.name == header.name; });
    if (same != response.headers.end())
      same->value = std::move(header.value);
    else
      response.headers.push_back({std::move(header.name), std::move(header.value)});
  }
}

}  // namespace

awaitable<Response> handle_api_proxy(const RequestContext& ctx) {
  const Request& request = ctx.request;
  if (has_dot_segment_as_sent(request.target)) co_return dot_segment_refused();
  // Forwarding an empty body in place of a cut one would change what the call means.
  if (request.body_status == BodyStatus::too_large)
    co_return text_response(413, "Failed to buffer the request body: length limit exceeded");
  if (request.body_status == BodyStatus::failed)
    co_return text_response(400, "Failed to read the request body: " + request.body_error);

  std::optional<std::string_view> content_type;
  if (request.content_type && is_visible_header_value(*request.content_type))
    content_type = *request.content_type;
  std::string body = request.body;

  SharedState state = ctx.state;
  auto outgoing = books_request(request.method, request.target, content_type, std::move(body));
  auto upstream = co_await forward_answer(state->books_socket, std::move(outgoing), false);
  if (!upstream) co_return text_response(502, std::move(upstream.error()));
  if (auto broken = broken_off(*upstream)) co_return std::move(*broken);
  Response response = answer_with(*upstream);
  pass_all_headers(*upstream, response);
  co_return response;
}

namespace {

// A file the books server serves, and what of its answer goes on besides the body.
struct PassedFile {
  std::string_view parameter;  // the path parameter that names the file
  std::string_view prefix;     // the target's start on the books server
  bool visible_content_type;   // a content type that is not visible text is dropped
  bool content_disposition;    // the disposition goes on too
};
constexpr PassedFile image_file{"path", "/img/", true, false};
constexpr PassedFile pdf_file{"hash", "/pdf/", false, true};

awaitable<Response> pass_file(const RequestContext& ctx, const PassedFile& file) {
  // Decoded by the router; re-encoded, it reaches the books server with these segments.
  if (has_dot_segment(ctx.param(file.parameter))) co_return dot_segment_refused();
  SharedState state = ctx.state;
  std::string target = std::string(file.prefix) + encode_target_path(ctx.param(file.parameter));
  auto outgoing = books_request("GET", target, std::nullopt, {});
  auto upstream =
      co_await forward_answer(state->books_socket, std::move(outgoing), answers_head(ctx));
  if (!upstream) co_return text_response(502, std::move(upstream.error()));
  if (auto broken = broken_off(*upstream)) co_return std::move(*broken);

  std::string content_type(octet_stream);
  if (auto* given = find_header(*upstream, "content-type");
      given && (!file.visible_content_type || is_visible_header_value(*given)))
    content_type = std::move(*given);
  std::string* disposition =
      file.content_disposition ? find_header(*upstream, "content-disposition") : nullptr;
  Response response = answer_with(*upstream);
  response.headers.push_back({"content-type", std::move(content_type)});
  if (disposition) response.headers.push_back({"content-disposition", std::move(*disposition)});
  co_return response;
}

}  // namespace

awaitable<Response> handle_image_proxy(const RequestContext& ctx) {
  co_return co_await pass_file(ctx, image_file);
}

awaitable<Response> handle_pdf_file_proxy(const RequestContext& ctx) {
  co_return co_await pass_file(ctx, pdf_file);
}

}  // namespace viewer
