#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/page_templates.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

// Fixed text: rendered once, then every request gets a copy of the same bytes.
const std::expected<std::string, std::string>& docs_page() {
  static const auto page = render_page("docs", templating::NoFields{});
  return page;
}

}  // namespace

awaitable<Response> handle_docs_page(const RequestContext&) {
  co_return page_response(docs_page());
}

}  // namespace viewer
