#include "src/handlers/pages/search_page.hpp"

#include <array>

#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/query_params.hpp"
#include "src/handlers/pages/script_text.hpp"
#include "src/handlers/pages/templates.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

constexpr std::size_t search_page_reserve = 37146;
constexpr std::array<std::string_view, 4> search_keys{"q", "ns", "book", "topics"};

std::string search_link(const SearchPageView& view) {
  return "/search?q=" + encode_uri_component(view.query);
}

TemplateList namespace_filter_data(const SearchPageView& view) {
  TemplateList items;
  items.reserve(view.found.namespace_filters.size());
  for (const auto& item : view.found.namespace_filters) {
    std::string href =
        "/library/" + encode_uri_component(item.value) + "?q=" + encode_uri_component(view.query);
    append_param_if_set(href, "topics", view.topics);
    items.push_back(
        template_object({{"label", item.label}, {"href", href}, {"active", item.active}}));
  }
  return items;
}

TemplateList book_filter_data(const SearchPageView& view) {
  TemplateList items;
  items.reserve(view.found.book_filters.size());
  for (const auto& item : view.found.book_filters) {
    std::string href = search_link(view);
    append_param_if_set(href, "book", item.value);
    append_param_if_set(href, "ns", view.namespace_);
    append_param_if_set(href, "topics", view.topics);
    items.push_back(
        template_object({{"label", item.label}, {"href", href}, {"active", item.active}}));
  }
  return items;
}

TemplateData search_page_data(const SearchPageView& view) {
  TemplateList results, topics;
  results.reserve(view.found.results.size());
  topics.reserve(view.found.topic_filters.size());
  for (const auto& result : view.found.results) results.push_back(result_card_data(result));
  for (const auto& item : view.found.topic_filters) topics.push_back(topic_button_data(item));

  std::string all_books = search_link(view);
  append_param_if_set(all_books, "ns", view.namespace_);
  append_param_if_set(all_books, "topics", view.topics);
  // The namespace filter is not carried over.
  std::string clear_topics = search_link(view);
  append_param_if_set(clear_topics, "book", view.book);

  return template_object({
      {"query", view.query},
      {"namespace", view.namespace_},
      {"book", view.book},
      {"topics", view.topics},
      {"has_query", view.has_query},
      {"has_namespace", !view.namespace_.empty()},
      {"has_book", !view.book.empty()},
      {"has_topics", !view.topics.empty()},
      {"has_results", !view.found.results.empty()},
      {"show_line", true},
      {"result_count", std::to_string(view.found.results.size())},
      {"results", results},
      {"warning", view.found.warning},
      {"has_warning", !view.found.warning.empty()},
      {"has_namespace_filters", !view.found.namespace_filters.empty()},
      {"namespace_filters", namespace_filter_data(view)},
      {"topic_filters", topics},
      {"clear_topics_href", clear_topics},
      {"all_books_href", all_books},
      {"all_books_active", view.book.empty()},
      {"book_filters", book_filter_data(view)},
      {"query_js", script_element_string(view.query)},
      {"book_js", script_element_string(view.book)},
      {"namespace_js", script_element_string(view.namespace_)},
      {"results_json", view.results_json},
  });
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
  view.found = collect_search_results(**result, query.ns, query.book, query.topics);
  view.results_json = results_json(**result);
  return view;
}

std::expected<std::string, std::string> render_search_page(const SearchPageView& view) {
  return render_page("search", search_page_data(view), search_page_reserve);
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
