#pragma once
#include <nlohmann/json.hpp>

namespace viewer {

// The viewer's OpenRPC document, built anew (the socket base is read on every call).
nlohmann::json build_openrpc_spec();

}  // namespace viewer
