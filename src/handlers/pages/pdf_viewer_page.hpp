#pragma once
// Where every PDF link ends: the book PDF redirect and the PDF viewer page.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>
#include <string_view>

#include "src/handlers/books_rpc.hpp"
#include "src/handlers/pages/page_templates.hpp"
#include "src/server/app_state.hpp"
#include "src/server/http_message.hpp"

namespace viewer {

// The view record of the PDF viewer page, of a whole book or of one of its pages;
// its addresses are ready to use (percent-encoded).
struct PdfViewerPage {
  std::string title;
  std::string book_url;
  std::string book_title;
  bool has_namespace = false;  // false hides the library crumb
  std::string namespace_url;
  std::string library_name;
  bool has_page = false;  // false for a whole book
  std::string page_url;
  std::string page_title;
  std::string back_url;
  std::string download_url;
  std::string pdf_url;
};
BOOST_DESCRIBE_STRUCT(PdfViewerPage, (),
                      (title, book_url, book_title, has_namespace, namespace_url, library_name,
                       has_page, page_url, page_title, back_url, download_url, pdf_url))

// Asks the books server for the whole book's PDF; answers with a redirect to it (or a
// 500 text), never with the PDF itself.
boost::asio::awaitable<Response> generate_pdf(const SharedState& state, std::string_view name);

// The answer to a "books.pdf" call: 307 to "/pdf/" and the hash, or a 500 text.
Response pdf_redirect_response(const BooksRpcResult& result);

// The viewer of a whole book from its two "books.getPages" answers (title, then
// namespace); a failed call falls back on the book name or an empty namespace.
PdfViewerPage book_pdf_viewer(std::string_view name, const BooksRpcResult& title_result,
                              const BooksRpcResult& namespace_result);

// The viewer of one page, filled from the path alone.
PdfViewerPage book_page_pdf_viewer(std::string_view name, std::string_view page_path,
                                   std::string_view page_title);

std::expected<std::string, std::string> render_pdf_viewer_page(const PdfViewerPage& page);

}  // namespace viewer
