/*
 * Serves the import page and the redirect from the library index to the search page. For the
 * import page the call's result is reduced to a list of options, the list to a view and the view
 * to HTML; a failed call only empties the list, so there is one path for both outcomes.
 */
#include "src/handlers/pages/import_page.hpp"

#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/json_defaults.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/page_templates.hpp"

namespace viewer {

using boost::asio::awaitable;

ImportPageView import_page_view(std::vector<NamespaceOption> options) {
  // Without libraries "_new" is chosen at first, so its name field shows at first.
  bool none = options.empty();
  // The flag has to be read before this line moves the options away.
  return {std::move(options), none};
}

std::vector<NamespaceOption> build_namespace_options(const BooksRpcResult& result) {
  std::vector<NamespaceOption> options;
  if (!result) return options;
  auto libraries = array_member(result->result, "libraries");
  if (!libraries) return options;
  options.reserve(libraries->items().size());
  for (Node item : libraries->items())
    options.push_back({string_or(item, "name", ""), string_or(item, "displayName", "")});
  return options;
}

std::expected<std::string, std::string> render_import_page(std::vector<NamespaceOption> options) {
  return render_page("import", import_page_view(std::move(options)));
}

std::string library_index_target(std::optional<std::string_view> query) {
  // Without this case an empty query would leave a bare "?" at the end; "q=a" gives "/search?q=a".
  if (!query || query->empty()) return "/search";
  std::string target = "/search?";
  target += *query;
  return target;
}

awaitable<Response> handle_library_index(const RequestContext& ctx) {
  co_return redirect_response(library_index_target(ctx.request.query()));
}

awaitable<Response> handle_import_page(const RequestContext& ctx) {
  // A books server that is down or answers oddly still gets the page, with "_new" only.
  auto result = co_await call_books_rpc(ctx.state, "libraries.list", nlohmann::json::object());
  co_return page_response(render_import_page(build_namespace_options(result)));
}

}  // namespace viewer
