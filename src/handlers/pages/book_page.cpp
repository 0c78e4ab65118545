/*
 * Answers a request for one book's overview by fetching its pages from the books server and
 * turning the JSON into a view of strings for the template. The handler passes the path's name
 * both to the call and to the view builder, which uses it for the links and as the last fallback
 * for the title.
 */
#include "src/handlers/pages/book_page.hpp"

#include "src/handlers/books_rpc.hpp"
#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/json_defaults.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/page_templates.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

std::vector<BookPageRow> build_rows(Node list) {
  std::vector<BookPageRow> rows;
  rows.reserve(list.items().size());
  std::uint64_t index = 0;
  for (Node element : list.items()) {
    BookPageRow row;
    // Without a usable "pageNumber" the element's position stands in: the third element has index
    // 2 and shows as 3.
    row.number = decimal_plus_one(u64_or(element, "pageNumber", index));
    std::string path = string_or(element, "path", "");
    // Tries "displayTitle", then "title", then "Untitled"; an empty string counts as present and
    // is kept.
    row.display_title = string_or(element, "displayTitle", string_or(element, "title", "Untitled"));
    row.path_url = encode_uri_path(path);
    row.path_js = script_string_escape(path);
    rows.push_back(std::move(row));
    ++index;
  }
  return rows;
}

void set_namespace(BookPageView& view, std::string namespace_) {
  // The encoded copy and the flag are taken before the move, which leaves the parameter's content
  // unspecified.
  view.namespace_url = encode_uri_component(namespace_);
  view.has_namespace = !namespace_.empty();
  view.namespace_ = std::move(namespace_);
}

void set_pages(BookPageView& view, std::vector<BookPageRow> pages) {
  view.page_count = std::to_string(pages.size());
  view.has_pages = !pages.empty();
  view.pages = std::move(pages);
}

}  // namespace

BookPageView build_book_page_view(Node result, std::string_view name) {
  BookPageView view;
  view.name_url = encode_uri_component(name);
  view.name_js = script_string_escape(name);
  // A bare array is the page list itself. It carries no book fields, so the path's name is the
  // title, and the namespace and library name stay empty.
  if (result.is_array()) {
    view.title = std::string(name);
    set_pages(view, build_rows(result));
    return view;
  }
  view.title = string_or(result, "title", string_or(result, "name", name));
  set_namespace(view, string_or(result, "namespace", ""));
  // Needs set_namespace to have run, since the namespace is the fallback here.
  view.library_name = string_or(result, "libraryName", view.namespace_);
  auto pages = array_member(result, "pages");
  set_pages(view, pages ? build_rows(*pages) : std::vector<BookPageRow>{});
  return view;
}

std::expected<std::string, std::string> render_book_page(const BookPageView& view) {
  return render_page("book_page", view);
}

awaitable<Response> handle_book_page(const RequestContext& ctx) {
  std::string name(ctx.param("name"));
  auto result = co_await call_books_rpc(ctx.state, "books.getPages", string_params("name", name));
  if (!result) co_return text_response(404, "Book not found: " + result.error());
  co_return page_response(render_book_page(build_book_page_view(result->result, name)));
}

}  // namespace viewer
