// The composition root of the routes: every handler of the viewer in the table the
// router serves, in registration order.

#include "src/routes.hpp"

#include "src/handlers/handlers.hpp"
#include "src/proxy/pass_through_routes.hpp"

namespace viewer {

namespace {
// 10,485,760 bytes. handle_api_proxy answers 413 when the request's body is marked too large,
// before the books server is contacted.
constexpr std::size_t api_body_limit = 10 * 1024 * 1024;
constexpr std::size_t rpc_body_limit = 2 * 1024 * 1024;

// Parameter names are part of the contract with the handlers: pass_file looks up "path" for /img/
// and "hash" for /pdf/, so renaming one here breaks its handler. /api/ is marked as_received, and
// its handler checks the target for dot segments both as written and decoded before forwarding it.
const Route routes[] = {
    Route::get("/health", handle_health),
    Route::get("/.well-known/arkoservice.json", handle_service_discovery),
    Route::get("/openrpc.json", handle_openrpc_spec),
    Route::post("/rpc", handle_rpc_proxy).reading_body_up_to(rpc_body_limit).calling_books(),
    Route::get("/", handle_home).calling_books(),
    Route::get("/library/", handle_library_index),
    Route::get("/library/{ns}", handle_library_page).calling_books(),
    Route::get("/book/{name}", handle_book_page).calling_books(),
    Route::get("/book/{name}/page/{*path}", handle_page_view).calling_books(),
    Route::get("/search", handle_search).calling_books(),
    Route::get("/book/{name}/pdf", handle_book_pdf).calling_books(),
    Route::get("/book/{name}/pdf/viewer", handle_book_pdf_viewer).calling_books(),
    Route::get("/docs", handle_docs_page),
    Route::get("/import", handle_import_page).calling_books(),
    Route::get("/pdf/convert", handle_pdf_convert_page),
    Route::any("/api/{*rest}", handle_api_proxy)
        .reading_body_up_to(api_body_limit)
        .calling_books()
        .as_received(),
    Route::get("/img/{*path}", handle_image_proxy).calling_books(),
    Route::get("/pdf/{hash}", handle_pdf_file_proxy).calling_books(),
};
}  // namespace

// The span views the static array, so it stays valid as long as the process runs and the caller
// owns nothing.
std::span<const Route> route_table() {
  return routes;
}

}  // namespace viewer
