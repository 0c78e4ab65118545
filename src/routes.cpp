// The composition root of the routes: every handler of the viewer in the table the
// router serves, in registration order.

#include "src/routes.hpp"

#include <array>

#include "src/handlers/handlers.hpp"
#include "src/proxy/pass_through_routes.hpp"

namespace viewer {

namespace {
constexpr std::size_t api_body_limit = 10 * 1024 * 1024;
constexpr std::size_t rpc_body_limit = 2 * 1024 * 1024;
constexpr std::size_t none = default_body_limit;
constexpr bool decoded = false;  // the handler reads its path parameters, decoded
constexpr bool raw = true;       // the handler reads the request as it came

const std::array<Route, 18> routes{{
    {Methods::get, "/health", handle_health, none, false, decoded},
    {Methods::get, "/.well-known/arkoservice.json", handle_service_discovery, none, false, decoded},
    {Methods::get, "/openrpc.json", handle_openrpc_spec, none, false, decoded},
    {Methods::post, "/rpc", handle_rpc_proxy, rpc_body_limit, true, decoded},
    {Methods::get, "/", handle_home, none, true, decoded},
    {Methods::get, "/library/", handle_library_index, none, false, decoded},
    {Methods::get, "/library/{ns}", handle_library_page, none, true, decoded},
    {Methods::get, "/book/{name}", handle_book_page, none, true, decoded},
    {Methods::get, "/book/{name}/page/{*path}", handle_page_view, none, true, decoded},
    {Methods::get, "/search", handle_search, none, true, decoded},
    {Methods::get, "/book/{name}/pdf", handle_book_pdf, none, true, decoded},
    {Methods::get, "/book/{name}/pdf/viewer", handle_book_pdf_viewer, none, true, decoded},
    {Methods::get, "/docs", handle_docs_page, none, false, decoded},
    {Methods::get, "/import", handle_import_page, none, true, decoded},
    {Methods::get, "/pdf/convert", handle_pdf_convert_page, none, false, decoded},
    {Methods::any, "/api/{*rest}", handle_api_proxy, api_body_limit, true, raw},
    {Methods::get, "/img/{*path}", handle_image_proxy, none, true, decoded},
    {Methods::get, "/pdf/{hash}", handle_pdf_file_proxy, none, true, decoded},
}};
}  // namespace

std::span<const Route> route_table() {
  return routes;
}

Router build_router(SharedState state) {
  return Router(std::move(state), route_table());
}

}  // namespace viewer
