#include "src/handlers/pages/library_page.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/json_defaults.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/query_params.hpp"
#include "src/handlers/pages/script_text.hpp"
#include "src/handlers/pages/templates.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

constexpr std::size_t library_page_reserve = 38580;
constexpr std::array<std::string_view, 4> library_keys{"q", "tag", "book", "topics"};

std::vector<std::string> string_entries(const nlohmann::json* list) {
  std::vector<std::string> entries;
  if (list == nullptr) return entries;
  for (const auto& entry : *list) {
    if (entry.is_string()) entries.push_back(entry.get<std::string>());
  }
  return entries;
}

BookCardView build_book_card(const nlohmann::json& book) {
  BookCardView card;
  card.name = string_or(book, "name", "");
  card.title = string_or(book, "title", string_or(book, "name", "Untitled"));
  card.keywords = string_entries(array_member(book, "keywords"));
  card.page_count = u64_or(book, "pageCount", 0);
  return card;
}

std::vector<std::string> sorted_tags(const std::vector<BookCardView>& books) {
  std::vector<std::string> tags;
  for (const auto& book : books)
    tags.insert(tags.end(), book.keywords.begin(), book.keywords.end());
  // std::string compares its chars as unsigned bytes.
  std::ranges::sort(tags);
  auto repeats = std::ranges::unique(tags);
  tags.erase(repeats.begin(), repeats.end());
  return tags;
}

nlohmann::json library_params(std::string_view ns) {
  auto params = nlohmann::json::object();
  params["name"] = std::string(ns);
  return params;
}

nlohmann::json library_search_params(std::string_view ns, const LibraryQuery& query) {
  auto params = search_params(query.q, "", query.book, query.topics);
  params["namespace"] = std::string(ns);
  return params;
}

std::string library_link(const LibraryPageView& view) {
  return "/library/" + encode_uri_component(view.namespace_);
}

std::string question_link(const LibraryPageView& view) {
  return library_link(view) + "?q=" + encode_uri_component(view.query);
}

TemplateList book_filter_data(const LibraryPageView& view) {
  TemplateList items;
  items.reserve(view.found.book_filters.size());
  for (const auto& item : view.found.book_filters) {
    std::string href = question_link(view);
    append_param_if_set(href, "book", item.value);
    append_param_if_set(href, "topics", view.topics);
    items.push_back(
        template_object({{"label", item.label}, {"href", href}, {"active", item.active}}));
  }
  return items;
}

TemplateList tag_data(const LibraryPageView& view) {
  TemplateList tags;
  tags.reserve(view.all_tags.size());
  for (const auto& tag : view.all_tags) {
    tags.push_back(template_object({
        {"tag", tag},
        {"href", library_link(view) + "?tag=" + encode_uri_component(tag)},
        {"active", tag == view.tag},
    }));
  }
  return tags;
}

TemplateList book_row_data(const LibraryPageView& view) {
  TemplateList rows;
  rows.reserve(view.book_cards.size());
  for (const auto& card : view.book_cards) {
    TemplateList keywords;
    keywords.reserve(card.keywords.size());
    for (const auto& keyword : card.keywords)
      keywords.push_back(template_object({{"keyword", keyword}}));
    rows.push_back(template_object({
        {"name_url", encode_uri_component(card.name)},
        {"name_js", script_string_escape(card.name)},
        {"title", card.title},
        {"has_keywords", !card.keywords.empty()},
        {"keywords", keywords},
        {"page_count", std::to_string(card.page_count)},
    }));
  }
  return rows;
}

TemplateData library_page_data(const LibraryPageView& view) {
  TemplateList results, topics;
  results.reserve(view.found.results.size());
  topics.reserve(view.found.topic_filters.size());
  for (const auto& result : view.found.results) results.push_back(result_card_data(result));
  for (const auto& item : view.found.topic_filters) topics.push_back(topic_button_data(item));

  std::string all_books = question_link(view);
  append_param_if_set(all_books, "topics", view.topics);
  std::string clear_topics = question_link(view);
  append_param_if_set(clear_topics, "book", view.book);

  return template_object({
      {"namespace", view.namespace_},
      {"library_href", library_link(view)},
      {"display_name", view.display_name},
      {"banner_icon", library_banner_icon(view.namespace_)},
      {"book_count", std::to_string(view.book_cards.size())},
      {"query", view.query},
      {"tag", view.tag},
      {"book", view.book},
      {"topics", view.topics},
      {"has_query", view.has_query},
      {"has_tag", !view.tag.empty()},
      {"has_book", !view.book.empty()},
      {"has_topics", !view.topics.empty()},
      {"has_results", !view.found.results.empty()},
      {"show_line", false},
      {"result_count", std::to_string(view.found.results.size())},
      {"results", results},
      {"warning", view.found.warning},
      {"has_warning", !view.found.warning.empty()},
      {"topic_filters", topics},
      {"clear_topics_href", clear_topics},
      {"all_books_href", all_books},
      {"all_books_active", view.book.empty()},
      {"book_filters", book_filter_data(view)},
      {"has_books", !view.book_cards.empty()},
      {"books", book_row_data(view)},
      {"has_tags", !view.all_tags.empty()},
      {"tags", tag_data(view)},
      {"query_js", script_element_string(view.query)},
      {"book_js", script_element_string(view.book)},
      {"namespace_js", script_element_string(view.namespace_)},
  });
}

}  // namespace

std::expected<LibraryQuery, std::string> extract_library_query(
    std::optional<std::string_view> query) {
  auto values = extract_query(query, library_keys);
  if (!values) return std::unexpected(std::move(values.error()));
  auto& v = *values;
  return LibraryQuery{std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3])};
}

LibraryPageView build_library_view(std::string_view ns, const LibraryQuery& query,
                                   const BooksRpcResult& library) {
  LibraryPageView view;
  view.namespace_ = std::string(ns);
  view.display_name = view.namespace_;
  view.query = query.q;
  view.tag = query.tag;
  view.book = query.book;
  view.topics = query.topics;
  view.has_query = !view.query.empty();
  if (!library) return view;

  view.display_name = string_or(*library, "displayName", ns);
  std::vector<BookCardView> books;
  if (const auto* list = array_member(*library, "books")) {
    books.reserve(list->size());
    for (const auto& book : *list) books.push_back(build_book_card(book));
  }
  view.all_tags = sorted_tags(books);
  if (!view.tag.empty()) {
    std::erase_if(books, [&](const BookCardView& book) {
      return std::ranges::find(book.keywords, view.tag) == book.keywords.end();
    });
  }
  view.book_cards = std::move(books);
  return view;
}

void add_library_answers(LibraryPageView& view, const BooksRpcResult& answers) {
  if (!answers) {
    view.found = SearchResults{};
    view.found.warning = std::string(search_unavailable_warning);
    return;
  }
  view.found = collect_search_results(*answers, "", view.book, view.topics);
}

std::string library_banner_icon(std::string_view ns) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> icons{{
      {"coding", "bi-code-slash"},
      {"arkobooks", "bi-journal-richtext"},
      {"literature", "bi-book"},
      {"safrel", "bi-cpu"},
      {"pelmora", "bi-globe-americas"},
      {"bintra", "bi-diagram-3"},
  }};
  for (const auto& [name, icon] : icons) {
    if (name == ns) return std::string(icon);
  }
  return "bi-journal-richtext";
}

std::expected<std::string, std::string> render_library_page(const LibraryPageView& view) {
  return render_page("library", library_page_data(view), library_page_reserve);
}

boost::asio::awaitable<Response> build_library_page(const SharedState& state, std::string ns,
                                                    LibraryQuery query) {
  auto library = co_await call_books_rpc(state, "libraries.get", library_params(ns));
  LibraryPageView view = build_library_view(ns, query, library);
  if (view.has_query) {
    auto answers = co_await call_books_rpc(state, "search.query", library_search_params(ns, query));
    add_library_answers(view, answers);
  }
  co_return page_response(render_library_page(view));
}

awaitable<Response> handle_library_page(const RequestContext& ctx) {
  auto query = extract_library_query(ctx.request.query());
  if (!query) co_return text_response(400, std::move(query.error()));
  co_return co_await build_library_page(ctx.state, std::string(ctx.param("ns")), std::move(*query));
}

}  // namespace viewer
