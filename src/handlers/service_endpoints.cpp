// The fixed JSON documents: health, service discovery and the OpenRPC description.

#include "src/handlers/service_endpoints.hpp"

#include "core/json/json_writer.hpp"
#include "src/base/version.hpp"
#include "src/handlers/handlers.hpp"
#include "src/server/socket_paths.hpp"

namespace viewer {

using boost::asio::awaitable;

using nlohmann::json;

json build_openrpc_spec() {
  return {
      {"info",
       {{"description",
         "Read-only public UI for browsing libraries, books, and search. Proxies all RPC calls to "
         "arko_books_server."},
        {"title", "Arko Books Viewer"},
        {"version", program_version}}},
      {"methods",
       json::array({{{"name", "rpc.discover"},
                     {"params", json::array()},
                     {"result", {{"name", "openrpcSchema"}, {"schema", {{"type", "object"}}}}},
                     {"summary", "Returns this OpenRPC specification"}}})},
      {"openrpc", "1.3.2"},
      {"servers", json::array({{{"name", "Unix Socket"},
                                {"url", "unix://" + socket_base_dir() +
                                            "/arko/var/sockets/arko_books_viewer.sock"}}})},
  };
}

awaitable<Response> handle_health(const RequestContext&) {
  // Built by the first request and reused for the life of the process; a local static is
  // initialized once even when requests arrive together.
  static const std::string body = arko::json::write_compact(
      {{"service", program_name}, {"status", "ok"}, {"version", program_version}});
  co_return json_response(body);
}

awaitable<Response> handle_service_discovery(const RequestContext&) {
  // nlohmann::json sorts object keys, so the order written here does not decide the order sent.
  static const std::string body = arko::json::write_compact({
      {"description", "Read-only public UI for browsing libraries, books, and search"},
      {"name", program_name},
      {"protocol", "openrpc"},
      {"title", "Arko Books Viewer"},
      {"version", program_version},
  });
  co_return json_response(body);
}

// Not cached, because the socket base may differ between calls. The document goes out bare, while
// rpc.discover wraps it as a result.
awaitable<Response> handle_openrpc_spec(const RequestContext&) {
  co_return json_response(arko::json::write_compact(build_openrpc_spec()));
}

}  // namespace viewer
