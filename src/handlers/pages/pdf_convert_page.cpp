#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/page_templates.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

// Fixed text: rendered once, then every request gets a copy of the same bytes;
// all the tool's work happens in the page's script.
const std::expected<std::string, std::string>& pdf_convert_page() {
  static const auto page = render_page("pdf_convert", templating::NoFields{});
  return page;
}

}  // namespace

awaitable<Response> handle_pdf_convert_page(const RequestContext&) {
  co_return page_response(pdf_convert_page());
}

}  // namespace viewer
