#include "src/handlers/pages/library_page.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/json_defaults.hpp"
#include "src/handlers/pages/page_records.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/query_params.hpp"
#include "src/handlers/pages/script_text.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

constexpr std::array<std::string_view, 4> library_keys{"q", "tag", "book", "topics"};

std::vector<std::string> string_entries(std::optional<Node> list) {
  std::vector<std::string> entries;
  if (!list) return entries;
  for (Node entry : list->items()) {
    if (entry.is_string()) entries.emplace_back(entry.string());
  }
  return entries;
}

BookCardView build_book_card(Node book) {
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

}  // namespace

LibraryRecord library_record(const LibraryPageView& view) {
  LibraryRecord record;
  record.namespace_ = view.namespace_;
  record.library_href = library_link(view);
  record.display_name = view.display_name;
  record.banner_icon = library_banner_icon(view.namespace_);
  record.book_count = std::to_string(view.book_cards.size());
  record.query = view.query;
  record.tag = view.tag;
  record.book = view.book;
  record.topics = view.topics;
  record.has_query = view.has_query;
  record.has_tag = !view.tag.empty();
  record.has_book = !view.book.empty();
  record.has_topics = !view.topics.empty();
  fill_answers(record, view.found, false);
  record.clear_topics_href = question_link(view);
  append_param_if_set(record.clear_topics_href, "book", view.book);
  record.all_books_href = question_link(view);
  append_param_if_set(record.all_books_href, "topics", view.topics);
  record.all_books_active = view.book.empty();
  record.book_filters.reserve(view.found.book_filters.size());
  for (const auto& item : view.found.book_filters) {
    std::string href = question_link(view);
    append_param_if_set(href, "book", item.value);
    append_param_if_set(href, "topics", view.topics);
    record.book_filters.push_back({item.label, std::move(href), item.active});
  }
  record.has_books = !view.book_cards.empty();
  record.books.reserve(view.book_cards.size());
  for (const auto& card : view.book_cards) {
    BookRowRecord row{encode_uri_component(card.name),
                      script_string_escape(card.name),
                      card.title,
                      !card.keywords.empty(),
                      {},
                      std::to_string(card.page_count)};
    row.keywords.reserve(card.keywords.size());
    for (const auto& keyword : card.keywords) row.keywords.push_back({keyword});
    record.books.push_back(std::move(row));
  }
  record.has_tags = !view.all_tags.empty();
  record.tags.reserve(view.all_tags.size());
  for (const auto& tag : view.all_tags)
    record.tags.push_back(
        {tag, library_link(view) + "?tag=" + encode_uri_component(tag), tag == view.tag});
  record.query_js = script_element_string(view.query);
  record.book_js = script_element_string(view.book);
  record.namespace_js = script_element_string(view.namespace_);
  return record;
}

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

  view.display_name = string_or(library->result, "displayName", ns);
  std::vector<BookCardView> books;
  if (auto list = array_member(library->result, "books")) {
    books.reserve(list->items().size());
    for (Node book : list->items()) books.push_back(build_book_card(book));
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
  view.found = collect_search_results(answers->result, "", view.book, view.topics);
}

std::string_view library_banner_icon(std::string_view ns) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> icons{{
      {"coding", "bi-code-slash"},
      {"arkobooks", "bi-journal-richtext"},
      {"literature", "bi-book"},
      {"safrel", "bi-cpu"},
      {"pelmora", "bi-globe-americas"},
      {"bintra", "bi-diagram-3"},
  }};
  for (const auto& [name, icon] : icons) {
    if (name == ns) return icon;
  }
  return "bi-journal-richtext";
}

std::expected<std::string, std::string> render_library_page(const LibraryPageView& view) {
  return render_page("library", library_record(view));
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
