#pragma once
// The overview page of one book: GET /book/{name}.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/document.hpp"
#include "src/handlers/pages/page_records.hpp"

namespace viewer {

// BookPageView is a book's overview, not one of its pages (that is PageView);
// BookPageRow is one row of its table of pages.
struct BookPageRow {
  std::string path;
  std::string display_title;
  std::uint64_t page_number = 0;  // counted from 0
};

struct BookPageView {
  std::string title;
  std::string name;  // the path parameter, used in every link
  std::string namespace_;
  std::string library_name;
  std::vector<BookPageRow> pages;
};

// Fills the view from a "books.getPages" result; missing or mistyped members get
// their defaults, never an error.
BookPageView build_book_page_view(arko::json::Node result, std::string_view name);

// What its template is rendered from.
BookOverviewRecord book_overview_record(const BookPageView& view);

std::expected<std::string, std::string> render_book_page(const BookPageView& view);

}  // namespace viewer
