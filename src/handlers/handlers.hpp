#pragma once
// The handlers of the viewer's own routes, in the table's order (the pass-through
// routes declare theirs). Each takes what it needs from the
// context and returns a complete response.

#include <boost/asio/awaitable.hpp>

#include "src/server/request_context.hpp"

namespace viewer {

boost::asio::awaitable<Response> handle_health(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_service_discovery(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_openrpc_spec(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_rpc_proxy(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_home(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_library_index(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_library_page(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_book_page(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_page_view(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_search(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_book_pdf(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_book_pdf_viewer(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_docs_page(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_import_page(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_pdf_convert_page(const RequestContext& ctx);

}  // namespace viewer
