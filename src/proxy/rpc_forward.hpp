#pragma once
// A JSON-RPC call of /rpc passed on to the books server.

#include <boost/asio/awaitable.hpp>
#include <string>

#include "core/json/document.hpp"
#include "src/server/app_state.hpp"

namespace viewer {

// The compact JSON to answer a forwarded JSON-RPC call with: the books server's JSON
// answer, or an error object with code -32000. `body` must outlive the call.
boost::asio::awaitable<std::string> forward_rpc_request(const SharedState& state,
                                                        arko::json::Node body);

}  // namespace viewer
