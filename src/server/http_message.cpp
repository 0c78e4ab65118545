/*
 * Splits a request's target at its first "?", edits a response's header list and builds simple
 * responses. The response builders share one helper, which leaves `rest` null, so the body they
 * are given is the whole body. The views of a request's path and query point into its `target` and
 * must not outlive it.
 */
#include "src/server/http_message.hpp"

#include <algorithm>

#include "core/text/ascii.hpp"
#include "src/server/request_context.hpp"

namespace viewer {

using arko::text::iequals;

std::string_view Request::path() const {
  std::string_view target_view = target;
  // With no "?", find gives npos and substr takes the whole target.
  return target_view.substr(0, target_view.find('?'));
}

std::optional<std::string_view> Request::query() const {
  auto mark = target.find('?');
  if (mark == std::string::npos) return std::nullopt;
  // "/a?" gives an empty query rather than nullopt, and "/a?x?y" gives "x?y".
  return std::string_view(target).substr(mark + 1);
}

void Response::set_header(std::string_view name, std::string value) {
  // Erasing before the push leaves one entry, now last in the list.
  std::erase_if(headers, [&](const Header& h) { return iequals(h.name, name); });
  headers.push_back({std::string(name), std::move(value)});
}

void Response::add_header(std::string name, std::string value) {
  headers.push_back({std::move(name), std::move(value)});
}

const std::string* Response::find_header(std::string_view name) const {
  return arko::net::find_header(headers, name);
}

namespace {

// Room for the headers most answers carry (the type, then CORS and vary), so that
// adding them does not move the list.
Response with_type(unsigned status, const char* type, std::string body) {
  Response response{status, {}, std::move(body), nullptr};
  response.headers.reserve(4);
  if (type != nullptr) response.headers.push_back({"content-type", type});
  return response;
}

}  // namespace

Response text_response(unsigned status, std::string body) {
  return with_type(status, "text/plain; charset=utf-8", std::move(body));
}

Response json_response(std::string body) {
  return with_type(200, "application/json", std::move(body));
}

Response html_response(std::string body) {
  return with_type(200, "text/html; charset=utf-8", std::move(body));
}

Response empty_response(unsigned status) {
  return with_type(status, nullptr, {});
}

std::string_view RequestContext::param(std::string_view name) const {
  for (const auto& [key, value] : params)
    if (key == name) return value;
  // An absent name looks the same as an empty value; for duplicates, the first wins.
  return {};
}

}  // namespace viewer
