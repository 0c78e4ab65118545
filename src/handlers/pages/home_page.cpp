#include "src/handlers/pages/home_page.hpp"

#include <array>
#include <utility>

#include "src/handlers/books_rpc.hpp"
#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/json_defaults.hpp"
#include "src/handlers/pages/templates.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

constexpr std::size_t home_page_reserve = 30768;
constexpr std::size_t card_theme_count = 6;

TemplateData home_page_data(const HomeView& view) {
  TemplateList cards;
  cards.reserve(view.libraries.size());
  for (std::size_t index = 0; index < view.libraries.size(); ++index) {
    const auto& library = view.libraries[index];
    cards.push_back(template_object({
        {"name_url", encode_uri_component(library.name)},
        {"display_name", library.display_name},
        {"book_count", std::to_string(library.book_count)},
        {"icon", library_icon(library.name)},
        {"theme", std::to_string(index % card_theme_count)},
    }));
  }
  return template_object({
      {"has_libraries", view.has_libraries},
      {"library_count", std::to_string(view.libraries.size())},
      {"total_books", std::to_string(view.total_books)},
      {"libraries", cards},
  });
}

HomeView empty_home_view() {
  return build_home_view(nlohmann::json());
}

}  // namespace

HomeView build_home_view(const nlohmann::json& result) {
  HomeView view;
  if (const auto* libraries = array_member(result, "libraries")) {
    view.libraries.reserve(libraries->size());
    for (const auto& item : *libraries) {
      LibraryView library{string_or(item, "name", ""), string_or(item, "displayName", ""),
                          u64_or(item, "bookCount", 0)};
      view.total_books += library.book_count;
      view.libraries.push_back(std::move(library));
    }
  }
  view.has_libraries = !view.libraries.empty();
  return view;
}

std::string library_icon(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> icons{{
      {"coding", "bi bi-code-slash"},
      {"safrel", "bi bi-cpu"},
      {"pelmora", "bi bi-globe-americas"},
      {"bintra", "bi bi-diagram-3"},
      {"literature", "bi bi-book"},
  }};
  for (const auto& [library, icon] : icons) {
    if (library == name) return std::string(icon);
  }
  return "bi bi-journal-richtext";
}

std::expected<std::string, std::string> render_home_page(const HomeView& view) {
  return render_page("home", home_page_data(view), home_page_reserve);
}

awaitable<Response> handle_home(const RequestContext& ctx) {
  auto result = co_await call_books_rpc(ctx.state, "libraries.list", nlohmann::json::object());
  auto rendered = render_home_page(result ? build_home_view(*result) : empty_home_view());
  if (rendered) co_return html_response(std::move(*rendered));
  // After a failed call the call's error explains the page better than the renderer.
  std::string error = result ? "Template error: " + rendered.error() : "Error: " + result.error();
  co_return html_response(html_escape(error));
}

}  // namespace viewer
