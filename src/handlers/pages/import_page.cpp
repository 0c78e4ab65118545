#include "src/handlers/pages/import_page.hpp"

#include "src/handlers/handlers.hpp"

namespace viewer {

namespace {
std::string string_member_or_empty(const nlohmann::json& item, const char* key) {
  if (!item.is_object()) return {};
  auto it = item.find(key);
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

std::vector<NamespaceOption> build_namespace_options(const BooksRpcResult& result) {
  std::vector<NamespaceOption> options;
  if (!result || !result->is_object()) return options;
  auto libraries = result->find("libraries");
  if (libraries == result->end() || !libraries->is_array()) return options;
  options.reserve(libraries->size());
  for (const auto& item : *libraries)
    options.push_back({string_member_or_empty(item, "name"), string_member_or_empty(item, "displayName")});
  return options;
}

std::string library_index_target(std::optional<std::string_view> query) {
  if (!query || query->empty()) return "/search";
  std::string target = "/search?";
  target += *query;
  return target;
}

// Not built yet.
awaitable<Response> handle_library_index(const RequestContext&) { co_return empty_response(501); }

// Not built yet.
awaitable<Response> handle_import_page(const RequestContext&) { co_return empty_response(501); }

}  // namespace viewer
