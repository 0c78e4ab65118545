#pragma once
// One page of a book, GET /book/{name}/page/{*path}, and the page PDF addresses
// under it.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/document.hpp"
#include "src/handlers/pages/page_templates.hpp"

namespace viewer {

// One entry of the side panel.
struct OtherPageLink {
  std::string url;  // the page's address, its parts percent-encoded
  std::string display_title;
  bool is_current = false;
};
BOOST_DESCRIBE_STRUCT(OtherPageLink, (), (url, display_title, is_current))

// One page of a book as the page view shows it, its texts ready to write.
struct PageView {
  std::string title;
  std::string book_title;
  std::string book_url;
  std::string page_url;
  std::string path;          // the path parameter, shown as it came
  std::string content_html;  // written unescaped
  std::string number;        // the page's number counted from 1
  bool has_prev = false;
  std::string prev_url;
  bool has_next = false;
  std::string next_url;
  std::vector<OtherPageLink> other_pages;
};
BOOST_DESCRIBE_STRUCT(PageView, (),
                      (title, book_title, book_url, page_url, path, content_html, number, has_prev,
                       prev_url, has_next, next_url, other_pages))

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

std::expected<std::string, std::string> render_page_view(const PageView& view);

}  // namespace viewer
