#pragma once
// The overview page of one book: GET /book/{name}.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/document.hpp"
#include "src/handlers/pages/page_templates.hpp"

namespace viewer {

// BookPageView is a book's overview, not one of its pages (that is PageView);
// BookPageRow is one row of its table of pages. Both hold their texts ready to
// write: links percent-encoded, script strings escaped, numbers in decimal.
struct BookPageRow {
  std::string number;  // the page's number counted from 1
  std::string display_title;
  std::string path_url;
  std::string path_js;
};
BOOST_DESCRIBE_STRUCT(BookPageRow, (), (number, display_title, path_url, path_js))

struct BookPageView {
  std::string title;
  std::string name_url;  // the path parameter, used in every link
  std::string name_js;
  std::string namespace_;
  std::string namespace_url;
  bool has_namespace = false;
  std::string library_name;
  std::string page_count;
  bool has_pages = false;
  std::vector<BookPageRow> pages;
};
BOOST_DESCRIBE_STRUCT(BookPageView, (),
                      (title, name_url, name_js, namespace_, namespace_url, has_namespace,
                       library_name, page_count, has_pages, pages))

// Fills the view from a "books.getPages" result; missing or mistyped members get
// their defaults, never an error.
BookPageView build_book_page_view(arko::json::Node result, std::string_view name);

std::expected<std::string, std::string> render_book_page(const BookPageView& view);

}  // namespace viewer
