#pragma once
// The "AI Librarian" page, GET /search: answers to a question across all books.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/handlers/books_rpc.hpp"
#include "src/handlers/pages/page_templates.hpp"
#include "src/handlers/pages/search_results.hpp"
#include "src/server/app_state.hpp"
#include "src/server/http_message.hpp"

namespace viewer {

struct SearchQuery {
  std::string q;
  std::string ns;
  std::string book;
  std::string topics;
};

// The parameters of the query string, or the 400 answer's body for a repeated one.
std::expected<SearchQuery, std::string> extract_search_query(std::optional<std::string_view> query);

// What the search page's template reads.
struct SearchPageView : AnswersView {
  std::string namespace_;  // the "ns" parameter: the library's namespace, empty for all
  bool has_namespace = false;
  bool has_namespace_filters = false;
  std::vector<FilterItem> namespace_filters;
  std::string results_json = "[]";
};
BOOST_DESCRIBE_STRUCT(SearchPageView, (AnswersView),
                      (namespace_, has_namespace, has_namespace_filters, namespace_filters,
                       results_json))

// The view without a books-server answer (no question), or from the answer to the
// one "search.query" call.
SearchPageView build_search_page_view(const SearchQuery& query,
                                      const BooksRpcResult* result = nullptr);

std::expected<std::string, std::string> render_search_page(const SearchPageView& view);

boost::asio::awaitable<Response> build_search_page(const SharedState& state, SearchQuery query);

}  // namespace viewer
