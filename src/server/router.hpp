#pragma once
// The router: the route table, method dispatch, the 404/405 answers and the CORS
// layer around all of them. Built once; a clone is a reference-count increment.

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "src/server/app_state.hpp"
#include "src/server/http_message.hpp"
#include "src/server/path_pattern.hpp"
#include "src/server/request_context.hpp"

namespace viewer {

enum class Methods { get, post, any };

// Requests that carry no body the route uses still have theirs read, up to this.
inline constexpr std::size_t default_body_limit = 2 * 1024 * 1024;

// One row of the route table, written as Route::get(pattern, handler) and what
// differs from the defaults, e.g. `.calling_books()`.
struct Route {
  Methods methods;
  std::string_view pattern;
  Handler handler;
  std::size_t body_limit = default_body_limit;  // bytes of request body read for the handler
  bool calls_upstream = false;                  // its answer waits on the books server
  // Reads the request as received and none of its path parameters, so they are
  // neither decoded nor checked.
  bool takes_raw_request = false;

  static Route get(std::string_view pattern, Handler handler) {
    return {Methods::get, pattern, handler};
  }
  static Route post(std::string_view pattern, Handler handler) {
    return {Methods::post, pattern, handler};
  }
  static Route any(std::string_view pattern, Handler handler) {
    return {Methods::any, pattern, handler};
  }
  Route calling_books() const { return with(&Route::calls_upstream, true); }
  Route reading_body_up_to(std::size_t limit) const { return with(&Route::body_limit, limit); }
  Route as_received() const { return with(&Route::takes_raw_request, true); }

 private:
  template <class T>
  Route with(T Route::*member, T value) const {
    Route route = *this;
    route.*member = value;
    return route;
  }
};

struct RouteMatch {
  const Route* route = nullptr;
  std::size_t index = 0;
  RawParams raw_params;
};

class Router {
 public:
  Router(SharedState state, std::span<const Route> routes);

  // The route for a raw request path (no query), before the body is read.
  RouteMatch find(std::string_view path) const;
  std::size_t body_limit(const RouteMatch& match) const;
  bool calls_upstream(const Request& request, const RouteMatch& match) const;

  // Never fails: every outcome is a response, with the CORS headers applied.
  boost::asio::awaitable<Response> respond(const Request& request, const RouteMatch& match) const;

 private:
  struct Table;
  std::shared_ptr<const Table> table_;
};

// The path of a request target: origin form up to "?", the path of an absolute form.
std::string_view target_path(std::string_view target);

}  // namespace viewer
