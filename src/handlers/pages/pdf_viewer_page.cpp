#include "src/handlers/handlers.hpp"

namespace viewer {

// Not built yet.
awaitable<Response> handle_book_pdf(const RequestContext&) { co_return empty_response(501); }

// Not built yet.
awaitable<Response> handle_book_pdf_viewer(const RequestContext&) { co_return empty_response(501); }

}  // namespace viewer
