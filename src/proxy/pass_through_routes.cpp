#include "src/handlers/handlers.hpp"

namespace viewer {

// Not built yet.
awaitable<Response> handle_api_proxy(const RequestContext&) { co_return empty_response(501); }

// Not built yet.
awaitable<Response> handle_image_proxy(const RequestContext&) { co_return empty_response(501); }

// Not built yet.
awaitable<Response> handle_pdf_file_proxy(const RequestContext&) { co_return empty_response(501); }

}  // namespace viewer
