#pragma once
// The viewer's 18 routes.

#include <span>

#include "src/server/app_state.hpp"
#include "src/server/router.hpp"

namespace viewer {

// The 18 routes, in registration order.
std::span<const Route> route_table();

}  // namespace viewer
