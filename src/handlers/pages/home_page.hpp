#pragma once
// The home page, GET /: one card per library of the books server.

#include <expected>
#include <string>
#include <vector>

#include "core/json/document.hpp"
#include "src/handlers/pages/page_templates.hpp"

namespace viewer {

// One card, its texts ready to write.
struct LibraryView {
  std::string name_url;  // percent-encoded for the link
  std::string display_name;
  std::string book_count;
  std::string icon;   // Bootstrap Icons class
  std::string theme;  // one of six, by the card's position
};
BOOST_DESCRIBE_STRUCT(LibraryView, (), (name_url, display_name, book_count, icon, theme))

struct HomeView {
  bool has_libraries = false;
  std::string library_count;
  std::string total_books;
  std::vector<LibraryView> libraries;
};
BOOST_DESCRIBE_STRUCT(HomeView, (), (has_libraries, library_count, total_books, libraries))

// Fills the view from a "libraries.list" result; any other shape gives no libraries.
HomeView build_home_view(arko::json::Node result);

// The card icon of a library (Bootstrap Icons classes), by its exact name: the
// library page's banner icon.
std::string library_icon(std::string_view name);

std::expected<std::string, std::string> render_home_page(const HomeView& view);

}  // namespace viewer
