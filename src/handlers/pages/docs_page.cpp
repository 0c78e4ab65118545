#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/templates.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

constexpr std::size_t docs_page_reserve = 39006;

// Fixed text: rendered once, then every request gets a copy of the same bytes.
const std::expected<std::string, std::string>& docs_page() {
  static const auto page = render_page("docs", template_object({}), docs_page_reserve);
  return page;
}

}  // namespace

awaitable<Response> handle_docs_page(const RequestContext&) {
  co_return page_response(docs_page());
}

}  // namespace viewer
