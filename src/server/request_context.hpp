#pragma once
#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/server/app_state.hpp"
#include "src/server/http_message.hpp"

namespace viewer {

// What a handler receives: the shared state, the request and the decoded path
// parameters of its route.
struct RequestContext {
  const SharedState& state;
  const Request& request;
  const std::vector<std::pair<std::string_view, std::string>>& params;

  // The decoded value of a path parameter of the route ("" when absent).
  std::string_view param(std::string_view name) const;
};

using Handler = boost::asio::awaitable<Response> (*)(const RequestContext&);

}  // namespace viewer
