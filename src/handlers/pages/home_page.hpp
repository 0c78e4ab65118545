#pragma once
// The home page, GET /: one card per library of the books server.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/json/document.hpp"
#include "src/handlers/pages/page_records.hpp"

namespace viewer {

struct LibraryView {
  std::string name;
  std::string display_name;
  std::uint64_t book_count = 0;
};

struct HomeView {
  std::vector<LibraryView> libraries;
  std::uint64_t total_books = 0;
  bool has_libraries = false;
};

// Fills the view from a "libraries.list" result; any other shape gives no libraries.
HomeView build_home_view(arko::json::Node result);

// The card icon of a library (Bootstrap Icons classes), by its exact name: the
// library page's banner icon.
std::string library_icon(std::string_view name);

// What its template is rendered from.
HomeRecord home_record(const HomeView& view);

std::expected<std::string, std::string> render_home_page(const HomeView& view);

}  // namespace viewer
