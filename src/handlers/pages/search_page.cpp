#include "src/handlers/pages/search_page.hpp"

#include <array>

#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/page_records.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/query_params.hpp"
#include "src/handlers/pages/script_text.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

constexpr std::array<std::string_view, 4> search_keys{"q", "ns", "book", "topics"};

std::string search_link(const SearchPageView& view) {
  return "/search?q=" + encode_uri_component(view.query);
}

}  // namespace

SearchRecord search_record(const SearchPageView& view) {
  SearchRecord record;
  record.query = view.query;
  record.namespace_ = view.namespace_;
  record.book = view.book;
  record.topics = view.topics;
  record.has_query = view.has_query;
  record.has_namespace = !view.namespace_.empty();
  record.has_book = !view.book.empty();
  record.has_topics = !view.topics.empty();
  fill_answers(record, view.found, true);
  record.has_namespace_filters = !view.found.namespace_filters.empty();
  record.namespace_filters.reserve(view.found.namespace_filters.size());
  for (const auto& item : view.found.namespace_filters) {
    std::string href =
        "/library/" + encode_uri_component(item.value) + "?q=" + encode_uri_component(view.query);
    append_param_if_set(href, "topics", view.topics);
    record.namespace_filters.push_back({item.label, std::move(href), item.active});
  }
  // The namespace filter is not carried over.
  record.clear_topics_href = search_link(view);
  append_param_if_set(record.clear_topics_href, "book", view.book);
  record.all_books_href = search_link(view);
  append_param_if_set(record.all_books_href, "ns", view.namespace_);
  append_param_if_set(record.all_books_href, "topics", view.topics);
  record.all_books_active = view.book.empty();
  record.book_filters.reserve(view.found.book_filters.size());
  for (const auto& item : view.found.book_filters) {
    std::string href = search_link(view);
    append_param_if_set(href, "book", item.value);
    append_param_if_set(href, "ns", view.namespace_);
    append_param_if_set(href, "topics", view.topics);
    record.book_filters.push_back({item.label, std::move(href), item.active});
  }
  record.query_js = script_element_string(view.query);
  record.book_js = script_element_string(view.book);
  record.namespace_js = script_element_string(view.namespace_);
  record.results_json = view.results_json;
  return record;
}

std::expected<SearchQuery, std::string> extract_search_query(
    std::optional<std::string_view> query) {
  auto values = extract_query(query, search_keys);
  if (!values) return std::unexpected(std::move(values.error()));
  auto& v = *values;
  return SearchQuery{std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3])};
}

SearchPageView build_search_page_view(const SearchQuery& query, const BooksRpcResult* result) {
  SearchPageView view;
  view.query = query.q;
  view.namespace_ = query.ns;
  view.book = query.book;
  view.topics = query.topics;
  view.has_query = !view.query.empty();
  if (result == nullptr) return view;
  if (!*result) {
    view.found.warning = std::string(search_unavailable_warning);
    return view;
  }
  view.found = collect_search_results((*result)->result, query.ns, query.book, query.topics);
  view.results_json = results_json((*result)->result);
  return view;
}

std::expected<std::string, std::string> render_search_page(const SearchPageView& view) {
  return render_page("search", search_record(view));
}

boost::asio::awaitable<Response> build_search_page(const SharedState& state, SearchQuery query) {
  if (query.q.empty()) co_return page_response(render_search_page(build_search_page_view(query)));
  auto result = co_await call_books_rpc(state, "search.query",
                                        search_params(query.q, query.ns, query.book, query.topics));
  co_return page_response(render_search_page(build_search_page_view(query, &result)));
}

awaitable<Response> handle_search(const RequestContext& ctx) {
  auto query = extract_search_query(ctx.request.query());
  if (!query) co_return text_response(400, std::move(query.error()));
  co_return co_await build_search_page(ctx.state, std::move(*query));
}

}  // namespace viewer
