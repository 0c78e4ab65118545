#pragma once
// The pass-through routes: /api/ forwards the request as received, /img/ and /pdf/
// fetch a file by its decoded path; each answer is the books server's.

#include <boost/asio/awaitable.hpp>

#include "src/server/request_context.hpp"

namespace viewer {

boost::asio::awaitable<Response> handle_api_proxy(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_image_proxy(const RequestContext& ctx);
boost::asio::awaitable<Response> handle_pdf_file_proxy(const RequestContext& ctx);

}  // namespace viewer
