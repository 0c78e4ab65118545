/*
 * Builds a library's page from one or two calls to the books server. The query string becomes a
 * LibraryQuery; the view first gets what the namespace and the query alone determine, then the
 * library's books and tags, then, if a question was asked, the search answers. The order matters:
 * add_books reads the view's tag and base link, and add_library_answers reads its query, book and
 * topics. A failed call does not stop the page: the view keeps its defaults or is marked as having
 * no search.
 */
#include "src/handlers/pages/library_page.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/json_defaults.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/page_templates.hpp"
#include "src/handlers/pages/query_params.hpp"
#include "src/handlers/pages/script_text.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

// The order is that of LibraryQuery's fields: extract_library_query moves the values over by
// position, so a key added or moved here must be changed there too.
constexpr std::array<std::string_view, 4> library_keys{"q", "tag", "book", "topics"};

// Entries that are not strings are skipped. The views point into the document, which must outlive
// them.
std::vector<std::string_view> string_entries(std::optional<Node> list) {
  std::vector<std::string_view> entries;
  if (!list) return entries;
  for (Node entry : list->items()) {
    if (entry.is_string()) entries.push_back(entry.string());
  }
  return entries;
}

BookCardView build_book_card(Node book, const std::vector<std::string_view>& keywords) {
  BookCardView card;
  std::string_view name = text_or(book, "name", "");
  card.name_url = encode_uri_component(name);
  card.name_js = script_string_escape(name);
  card.title = string_or(book, "title", text_or(book, "name", "Untitled"));
  card.has_keywords = !keywords.empty();
  card.keywords.reserve(keywords.size());
  for (std::string_view keyword : keywords) card.keywords.push_back({std::string(keyword)});
  card.page_count = std::to_string(u64_or(book, "pageCount", 0));
  return card;
}

// Every keyword once, ordered by bytes (string_view compares its chars as unsigned).
void sort_tags(std::vector<std::string_view>& tags) {
  // unique drops only neighbouring repeats, so the sort must come first.
  std::ranges::sort(tags);
  auto repeats = std::ranges::unique(tags);
  tags.erase(repeats.begin(), repeats.end());
}

// The books that pass the tag filter, and the tags of all books.
void add_books(LibraryPageView& view, Node list) {
  std::vector<std::string_view> tags;
  view.books.reserve(list.items().size());
  for (Node book : list.items()) {
    auto keywords = string_entries(array_member(book, "keywords"));
    // Collected before the filter, so that choosing one tag does not remove the others from the
    // list.
    tags.insert(tags.end(), keywords.begin(), keywords.end());
    // The tag must equal a keyword byte for byte; without a tag every book passes.
    if (view.tag.empty() || std::ranges::find(keywords, view.tag) != keywords.end())
      view.books.push_back(build_book_card(book, keywords));
  }
  sort_tags(tags);
  view.tags.reserve(tags.size());
  // The link carries the tag alone, so following it drops the question, the book and the topics.
  for (std::string_view tag : tags)
    view.tags.push_back({std::string(tag), view.library_href + "?tag=" + encode_uri_component(tag),
                         tag == view.tag});
}

nlohmann::json library_params(std::string_view ns) {
  auto params = nlohmann::json::object();
  params["name"] = std::string(ns);
  return params;
}

nlohmann::json library_search_params(std::string_view ns, const LibraryQuery& query) {
  auto params = search_params(query.q, "", query.book, query.topics);
  // Set last, so it replaces any namespace already in the params and keeps the search within this
  // library.
  params["namespace"] = std::string(ns);
  return params;
}

std::string question_link(const LibraryPageView& view) {
  // "?q=" is written even for an empty query, so a parameter added later never has to start the
  // query string.
  return view.library_href + "?q=" + encode_uri_component(view.query);
}

// What the namespace and the query alone give.
LibraryPageView view_of_query(std::string_view ns, const LibraryQuery& query) {
  LibraryPageView view;
  view.namespace_ = std::string(ns);
  view.library_href = "/library/" + encode_uri_component(ns);
  view.display_name = view.namespace_;
  view.banner_icon = std::string(library_banner_icon(ns));
  view.query = query.q;
  view.tag = query.tag;
  view.book = query.book;
  view.topics = query.topics;
  view.has_query = !query.q.empty();
  view.has_tag = !query.tag.empty();
  view.has_book = !query.book.empty();
  view.has_topics = !query.topics.empty();
  // Each of the two links drops one filter and keeps the other: with q=a, book=b and topics=c this
  // one keeps a and b, and all_books_href keeps a and c.
  view.clear_topics_href = question_link(view);
  append_param_if_set(view.clear_topics_href, "book", query.book);
  view.all_books_href = question_link(view);
  append_param_if_set(view.all_books_href, "topics", query.topics);
  view.all_books_active = query.book.empty();
  view.query_js = script_element_string(query.q);
  view.book_js = script_element_string(query.book);
  view.namespace_js = script_element_string(ns);
  return view;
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
  LibraryPageView view = view_of_query(ns, query);
  if (library) {
    // Replaces the namespace that view_of_query put here; after a failed call that one stays.
    view.display_name = string_or(library->result, "displayName", ns);
    if (auto list = array_member(library->result, "books")) add_books(view, *list);
  }
  // Counted after the tag filter: if two of five books match, this is "2".
  view.book_count = std::to_string(view.books.size());
  view.has_books = !view.books.empty();
  view.has_tags = !view.tags.empty();
  return view;
}

void add_library_answers(LibraryPageView& view, const BooksRpcResult& answers) {
  if (!answers) {
    set_search_unavailable(view);
    return;
  }
  auto named = collect_search_results(answers->result, view.topics, view);
  // Only this library's answers: its namespace filter list is not shown.
  view.book_filters = filter_items(named.books, view.book, [&](std::string_view book) {
    std::string href = question_link(view);
    append_param_if_set(href, "book", book);
    append_param_if_set(href, "topics", view.topics);
    return href;
  });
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
    // The match is exact: "coding" gets its own icon, while "Coding" falls through to the default.
    if (name == ns) return icon;
  }
  return "bi-journal-richtext";
}

std::expected<std::string, std::string> render_library_page(const LibraryPageView& view) {
  return render_page("library", view);
}

// ns and query are taken by value: a coroutine's frame keeps only a reference for a reference
// parameter, and both are used after the first co_await. The state is held by reference, so it
// must outlive the coroutine.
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
  // A rejected query string ends here, before any call to the books server.
  if (!query) co_return text_response(400, std::move(query.error()));
  co_return co_await build_library_page(ctx.state, std::string(ctx.param("ns")), std::move(*query));
}

}  // namespace viewer
