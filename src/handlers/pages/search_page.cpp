/*
 * Takes a search request from its query string to the finished page. The parameters are extracted
 * first, the books server is asked only if there is a question, and the view is then built in two
 * layers: view_of_query sets what the query alone decides, and the answer adds results and
 * filters. A failed call still gives a page, with a warning in place of results, while a repeated
 * parameter ends the request with a 400.
 */
#include "src/handlers/pages/search_page.hpp"

#include <array>

#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/page_templates.hpp"
#include "src/handlers/pages/query_params.hpp"
#include "src/handlers/pages/script_text.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

// The order is a contract with extract_search_query, which picks the values by position; a key
// moved here must move there as well.
constexpr std::array<std::string_view, 4> search_keys{"q", "ns", "book", "topics"};

std::string search_link(std::string_view query) {
  return "/search?q=" + encode_uri_component(query);
}

// What the query alone gives: the values in force and the links that keep them.
SearchPageView view_of_query(const SearchQuery& query) {
  SearchPageView view;
  view.query = query.q;
  view.namespace_ = query.ns;
  view.book = query.book;
  view.topics = query.topics;
  view.has_query = !query.q.empty();
  view.has_namespace = !query.ns.empty();
  view.has_book = !query.book.empty();
  view.has_topics = !query.topics.empty();
  view.show_line = true;
  // The namespace filter is not carried over.
  view.clear_topics_href = search_link(query.q);
  append_param_if_set(view.clear_topics_href, "book", query.book);
  view.all_books_href = search_link(query.q);
  // Drops the book and keeps the namespace and topics. Empty ones leave nothing behind, so a
  // question "a" alone gives "/search?q=a".
  append_param_if_set(view.all_books_href, "ns", query.ns);
  append_param_if_set(view.all_books_href, "topics", query.topics);
  view.all_books_active = query.book.empty();
  view.query_js = script_element_string(query.q);
  view.book_js = script_element_string(query.book);
  view.namespace_js = script_element_string(query.ns);
  return view;
}

// Each book link swaps in its own book and keeps the question, namespace and topics in force, so
// that choosing one filter does not lose the others.
void add_filters(SearchPageView& view, const SearchQuery& query, const NamedInAnswers& named) {
  view.book_filters = filter_items(named.books, query.book, [&](std::string_view book) {
    std::string href = search_link(query.q);
    append_param_if_set(href, "book", book);
    append_param_if_set(href, "ns", query.ns);
    append_param_if_set(href, "topics", query.topics);
    return href;
  });
  // These links leave the search page for the library page and carry only the question and topics:
  // the namespace "sci" with the question "a" gives "/library/sci?q=a".
  view.namespace_filters = filter_items(named.namespaces, query.ns, [&](std::string_view ns) {
    std::string href =
        "/library/" + encode_uri_component(ns) + "?q=" + encode_uri_component(query.q);
    append_param_if_set(href, "topics", query.topics);
    return href;
  });
  view.has_namespace_filters = !view.namespace_filters.empty();
}

}  // namespace

std::expected<SearchQuery, std::string> extract_search_query(
    std::optional<std::string_view> query) {
  auto values = extract_query(query, search_keys);
  if (!values) return std::unexpected(std::move(values.error()));
  auto& v = *values;
  return SearchQuery{std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3])};
}

SearchPageView build_search_page_view(const SearchQuery& query, const BooksRpcResult* result) {
  SearchPageView view = view_of_query(query);
  // Null means that nothing was asked, so the record's defaults stand, such as "[]" for the
  // results. A call that was made and failed arrives as a non-null pointer to an error and is
  // handled next.
  if (result == nullptr) return view;
  if (!*result) {
    set_search_unavailable(view);
    return view;
  }
  // The names collected from the answer are used at once to build the filters, while the answer
  // they point into is still alive.
  add_filters(view, query, collect_search_results((*result)->result, query.topics, view));
  view.results_json = results_json((*result)->result);
  return view;
}

std::expected<std::string, std::string> render_search_page(const SearchPageView& view) {
  return render_page("search", view);
}

boost::asio::awaitable<Response> build_search_page(const SharedState& state, SearchQuery query) {
  // An empty question is never sent to the books server, even when a namespace, book or topics are
  // given.
  if (query.q.empty()) co_return page_response(render_search_page(build_search_page_view(query)));
  auto result = co_await call_books_rpc(state, "search.query",
                                        search_params(query.q, query.ns, query.book, query.topics));
  // The answer lives in the coroutine until the view is built, so passing its address is enough
  // and nothing is copied.
  co_return page_response(render_search_page(build_search_page_view(query, &result)));
}

awaitable<Response> handle_search(const RequestContext& ctx) {
  auto query = extract_search_query(ctx.request.query());
  if (!query) co_return text_response(400, std::move(query.error()));
  co_return co_await build_search_page(ctx.state, std::move(*query));
}

}  // namespace viewer
