#include "src/handlers/handlers.hpp"

namespace viewer {

// Not built yet.
awaitable<Response> handle_home(const RequestContext&) { co_return empty_response(501); }

}  // namespace viewer
