/*
 * Picks the route for a path and produces the response. A caller takes the path with target_path,
 * passes it to find, and hands the resulting match to body_limit, calls_upstream and respond. The
 * table is not changed after construction, and copies of a router share it. The match holds views
 * into the path and a pointer into the route array, so both must outlive it.
 */
#include "src/server/router.hpp"

#include <vector>

#include "core/text/url.hpp"
#include "core/text/utf8.hpp"

namespace viewer {

// patterns[i] is the parsed form of routes[i]. The span does not own the routes: the array and its
// pattern strings must outlive every copy of the router.
struct Router::Table {
  SharedState state;
  std::span<const Route> routes;
  std::vector<PathPattern> patterns;
};

namespace {

constexpr std::string_view vary_value =
    "origin, access-control-request-method, access-control-request-headers";

const char* allow_value(Methods methods) {
  switch (methods) {
    case Methods::get:
      return "GET,HEAD";
    case Methods::post:
      return "POST";
    case Methods::any:
      return nullptr;
  }
  return nullptr;
}

bool method_allowed(Methods methods, std::string_view method) {
  switch (methods) {
    case Methods::get:
      return method == "GET" || method == "HEAD";
    case Methods::post:
      return method == "POST";
    case Methods::any:
      return true;
  }
  return false;
}

// Every answer gets the allow-origin header (replacing the handler's) and one more vary.
Response with_cors(Response response) {
  response.set_header("access-control-allow-origin", "*");
  response.add_header("vary", std::string(vary_value));
  return response;
}

// Sets its own CORS headers and does not pass through with_cors, which would add a second vary. A
// null route still gets 200, without an allow header.
Response preflight(const Route* route) {
  Response response = empty_response(200);
  if (route)
    if (const char* allow = allow_value(route->methods)) response.add_header("allow", allow);
  response.add_header("access-control-allow-origin", "*");
  response.add_header("vary", std::string(vary_value));
  response.add_header("access-control-allow-methods", "*");
  response.add_header("access-control-allow-headers", "*");
  return response;
}

}  // namespace

std::string_view target_path(std::string_view target) {
  if (!target.starts_with('/')) {
    // Absolute form: skip "scheme://authority".
    auto scheme = target.find("://");
    if (scheme == std::string_view::npos) return target.substr(0, target.find('?'));
    auto slash = target.find('/', scheme + 3);
    if (slash == std::string_view::npos) return "/";
    target.remove_prefix(slash);
  }
  return target.substr(0, target.find_first_of("?#"));
}

Router::Router(SharedState state, std::span<const Route> routes) {
  auto table = std::make_shared<Table>();
  table->state = std::move(state);
  table->routes = routes;
  for (const Route& route : routes) table->patterns.emplace_back(route.pattern);
  table_ = std::move(table);
}

RouteMatch Router::find(std::string_view path) const {
  RouteMatch best;
  RawParams params;
  auto routes = table_->routes;
  for (std::size_t i = 0; i < routes.size(); ++i) {
    if (!table_->patterns[i].match(path, params)) continue;
    // A later route replaces the best one only if it ranks strictly higher, so ties go to the
    // earlier row. "/a/new" displaces "/a/{id}" for the path "/a/new" wherever it stands in the
    // table.
    if (best.route && table_->patterns[i].compare_precedence(table_->patterns[best.index]) >= 0)
      continue;
    best.route = &routes[i];
    best.index = i;
    best.raw_params = params;
  }
  return best;
}

std::size_t Router::body_limit(const RouteMatch& match) const {
  return match.route ? match.route->body_limit : default_body_limit;
}

// False for the OPTIONS and 405 answers, which respond gives without running the handler.
bool Router::calls_upstream(const Request& request, const RouteMatch& match) const {
  return match.route && match.route->calls_upstream && request.method != "OPTIONS" &&
         method_allowed(match.route->methods, request.method);
}

boost::asio::awaitable<Response> Router::respond(const Request& request,
                                                 const RouteMatch& match) const {
  if (request.method == "OPTIONS") co_return preflight(match.route);
  if (!match.route) co_return with_cors(empty_response(404));
  if (!method_allowed(match.route->methods, request.method)) {
    Response response = empty_response(405);
    // allow_value is not null here: it is null only for Methods::any, which allows every method
    // and so never reaches this branch.
    response.add_header("allow", allow_value(match.route->methods));
    co_return with_cors(std::move(response));
  }

  std::vector<std::pair<std::string_view, std::string>> params;
  if (!match.route->takes_raw_request) {
    params.reserve(match.raw_params.size());
    for (const auto& [name, raw] : match.raw_params) {
      std::string decoded = arko::text::percent_decode(raw);
      // Checked after decoding, since a plain ASCII "%FF" becomes a byte that is not UTF-8.
      if (!arko::text::is_valid_utf8(decoded))
        co_return with_cors(
            text_response(400, "Invalid URL: Invalid UTF-8 in `" + std::string(name) + "`"));
      params.emplace_back(name, std::move(decoded));
    }
  }
  // The context holds references, so `params`, `request` and the shared table must stay alive
  // until the handler has finished.
  RequestContext context{table_->state, request, params};
  co_return with_cors(co_await match.route->handler(context));
}

}  // namespace viewer
