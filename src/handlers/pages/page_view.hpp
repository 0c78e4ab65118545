#pragma once
// One page of a book, GET /book/{name}/page/{*path}, and the page PDF addresses
// under it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/document.hpp"
#include "src/handlers/pages/page_records.hpp"

namespace viewer {

struct OtherPageLink {
  std::string path;
  std::string display_title;
  bool is_current = false;
};

// One page of a book as the page view shows it.
struct PageView {
  std::string title;
  std::string book_title;
  std::string name;  // the path parameters, used in every link
  std::string path;
  std::string content_html;  // written unescaped
  std::uint64_t page_number = 0;
  std::string prev_path;  // empty: no previous page
  std::string next_path;
  std::vector<OtherPageLink> other_pages;
};

// What a path under /book/{name}/page/ asks for, by its exact (case-sensitive) end.
enum class PageViewTarget { pdf_viewer, book_pdf, page };
struct PageViewRoute {
  PageViewTarget target = PageViewTarget::page;
  std::string page_path;   // for the PDF viewer: the path without "/pdf/viewer"
  std::string page_title;  // for the PDF viewer: the last segment, "_" read as a space
};
PageViewRoute choose_page_view_route(std::string_view path);

// Fills the view from a "books.getPage" result; missing or mistyped members get
// their defaults, never an error.
PageView build_page_view(arko::json::Node result, std::string_view name, std::string_view path);

// What its template is rendered from.
PageViewRecord page_view_record(const PageView& view);

std::expected<std::string, std::string> render_page_view(const PageView& view);

}  // namespace viewer
