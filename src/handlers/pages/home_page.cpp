/*
 * Builds the home page from one "libraries.list" call. The handler turns the answer into a view of
 * strings and renders it; a failed call goes the same way with an empty view, so the page is still
 * rendered, without cards. Only when rendering itself fails is an error text sent instead.
 */
#include "src/handlers/pages/home_page.hpp"

#include <array>
#include <utility>

#include "src/handlers/books_rpc.hpp"
#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/json_defaults.hpp"
#include "src/handlers/pages/library_page.hpp"
#include "src/handlers/pages/page_templates.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

constexpr std::size_t card_theme_count = 6;
constexpr std::string_view card_themes[card_theme_count] = {"0", "1", "2", "3", "4", "5"};

// A default Node offers no "libraries" array, so the view has no cards and both counts are "0".
HomeView empty_home_view() {
  return build_home_view(Node());
}

}  // namespace

HomeView build_home_view(Node result) {
  HomeView view;
  std::uint64_t total_books = 0;
  if (auto libraries = array_member(result, "libraries")) {
    view.libraries.reserve(libraries->items().size());
    for (Node item : libraries->items()) {
      std::string_view name = text_or(item, "name", "");
      std::uint64_t book_count = u64_or(item, "bookCount", 0);
      total_books += book_count;
      // The theme is picked from the list's size before this card is added: the first card gets
      // "0", the sixth "5" and the seventh "0" again.
      view.libraries.push_back(
          {encode_uri_component(name), string_or(item, "displayName", ""),
           std::to_string(book_count), std::string(library_banner_icon(name)),
           std::string(card_themes[view.libraries.size() % card_theme_count])});
    }
  }
  view.has_libraries = !view.libraries.empty();
  view.library_count = std::to_string(view.libraries.size());
  view.total_books = std::to_string(total_books);
  return view;
}

std::string library_icon(std::string_view name) {
  // For "literature" this gives "bi bi-book".
  return "bi " + std::string(library_banner_icon(name));
}

std::expected<std::string, std::string> render_home_page(const HomeView& view) {
  return render_page("home", view);
}

awaitable<Response> handle_home(const RequestContext& ctx) {
  auto result = co_await call_books_rpc(ctx.state, "libraries.list", nlohmann::json::object());
  auto rendered = render_home_page(result ? build_home_view(result->result) : empty_home_view());
  if (rendered) co_return html_response(std::move(*rendered));
  // After a failed call the call's error explains the page better than the renderer.
  std::string error = result ? "Template error: " + rendered.error() : "Error: " + result.error();
  // The text goes out as HTML and can hold whatever the call or the renderer reported, so its
  // markup characters are escaped first.
  co_return html_response(html_escape(error));
}

}  // namespace viewer
