#include "src/handlers/pages/import_page.hpp"

#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/json_defaults.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/templates.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

constexpr std::size_t import_page_reserve = 37400;

TemplateData import_page_data(const std::vector<NamespaceOption>& options) {
  TemplateList list;
  list.reserve(options.size());
  for (const auto& option : options)
    list.push_back(template_object({{"name", option.name}, {"display_name", option.display_name}}));
  // Without libraries "_new" is chosen at first, so its name field shows at first.
  return template_object(
      {{"namespaces", TemplateData(std::move(list))}, {"no_namespaces", options.empty()}});
}

}  // namespace

std::vector<NamespaceOption> build_namespace_options(const BooksRpcResult& result) {
  std::vector<NamespaceOption> options;
  if (!result) return options;
  const auto* libraries = array_member(*result, "libraries");
  if (libraries == nullptr) return options;
  options.reserve(libraries->size());
  for (const auto& item : *libraries)
    options.push_back({string_or(item, "name", ""), string_or(item, "displayName", "")});
  return options;
}

std::expected<std::string, std::string> render_import_page(
    const std::vector<NamespaceOption>& options) {
  return render_page("import", import_page_data(options), import_page_reserve);
}

std::string library_index_target(std::optional<std::string_view> query) {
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
