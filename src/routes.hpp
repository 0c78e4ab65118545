#pragma once
// The viewer's 18 routes and the router built on them.

#include <span>

#include "src/server/app_state.hpp"
#include "src/server/router.hpp"

namespace viewer {

// The 18 routes, in registration order.
std::span<const Route> route_table();

// The router with every route, the CORS layer and the shared state installed.
Router build_router(SharedState state);

}  // namespace viewer
