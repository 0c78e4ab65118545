#pragma once
// The library index redirect and the import page's view.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/handlers/books_rpc.hpp"
#include "src/handlers/pages/page_templates.hpp"

namespace viewer {

// One entry of the import page's library choice.
struct NamespaceOption {
  std::string name;
  std::string display_name;
  bool operator==(const NamespaceOption&) const = default;
};
BOOST_DESCRIBE_STRUCT(NamespaceOption, (), (name, display_name))

// What the import page's template reads: the options, and whether there are none.
struct ImportPageView {
  std::vector<NamespaceOption> namespaces;
  bool no_namespaces = false;
};
BOOST_DESCRIBE_STRUCT(ImportPageView, (), (namespaces, no_namespaces))

// The options from a "libraries.list" answer, in the order of its "libraries"
// array; a failed call or an answer of another shape gives none.
std::vector<NamespaceOption> build_namespace_options(const BooksRpcResult& result);

ImportPageView import_page_view(std::vector<NamespaceOption> options);

// The import page with its library choice, or the renderer's error message.
std::expected<std::string, std::string> render_import_page(std::vector<NamespaceOption> options);

// Where GET /library/ sends the browser: the search page with the query string
// exactly as it came, or without one when it is absent or empty.
std::string library_index_target(std::optional<std::string_view> query);

}  // namespace viewer
