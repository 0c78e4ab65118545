#include "src/handlers/pages/book_page.hpp"

#include "src/handlers/books_rpc.hpp"
#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/json_defaults.hpp"
#include "src/handlers/pages/page_records.hpp"
#include "src/handlers/pages/page_response.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

std::vector<BookPageRow> build_rows(Node list) {
  std::vector<BookPageRow> rows;
  rows.reserve(list.items().size());
  std::uint64_t index = 0;
  for (Node element : list.items()) {
    BookPageRow row;
    row.page_number = u64_or(element, "pageNumber", index);
    row.path = string_or(element, "path", "");
    row.display_title = string_or(element, "displayTitle", string_or(element, "title", "Untitled"));
    rows.push_back(std::move(row));
    ++index;
  }
  return rows;
}

}  // namespace

BookOverviewRecord book_overview_record(const BookPageView& view) {
  BookOverviewRecord record{view.title,
                            encode_uri_component(view.name),
                            script_string_escape(view.name),
                            view.namespace_,
                            encode_uri_component(view.namespace_),
                            !view.namespace_.empty(),
                            view.library_name,
                            std::to_string(view.pages.size()),
                            !view.pages.empty(),
                            {}};
  record.pages.reserve(view.pages.size());
  for (const auto& row : view.pages) {
    record.pages.push_back({decimal_plus_one(row.page_number), row.display_title,
                            encode_uri_path(row.path), script_string_escape(row.path)});
  }
  return record;
}

BookPageView build_book_page_view(Node result, std::string_view name) {
  BookPageView view;
  view.name = std::string(name);
  if (result.is_array()) {
    view.title = view.name;
    view.pages = build_rows(result);
    return view;
  }
  view.title = string_or(result, "title", string_or(result, "name", name));
  view.namespace_ = string_or(result, "namespace", "");
  view.library_name = string_or(result, "libraryName", view.namespace_);
  if (auto pages = array_member(result, "pages")) view.pages = build_rows(*pages);
  return view;
}

std::expected<std::string, std::string> render_book_page(const BookPageView& view) {
  return render_page("book_page", book_overview_record(view));
}

awaitable<Response> handle_book_page(const RequestContext& ctx) {
  std::string name(ctx.param("name"));
  auto result = co_await call_books_rpc(ctx.state, "books.getPages", string_params("name", name));
  if (!result) co_return text_response(404, "Book not found: " + result.error());
  co_return page_response(render_book_page(build_book_page_view(result->result, name)));
}

}  // namespace viewer
