#pragma once
// Where every PDF link ends: the book PDF redirect and the PDF viewer page.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <string>
#include <string_view>

#include "src/handlers/books_rpc.hpp"
#include "src/handlers/pages/page_records.hpp"
#include "src/server/app_state.hpp"
#include "src/server/http_message.hpp"

namespace viewer {

// The view record of the PDF viewer page, of a whole book or of one of its pages.
struct PdfViewerPage {
  std::string title;
  std::string book_name;
  std::string book_title;
  std::string namespace_;  // empty hides the library crumb
  std::string library_name;
  std::string page_path;  // empty for a whole book
  std::string page_title;
  std::string back_url;  // the three addresses are ready to use (encoded)
  std::string download_url;
  std::string pdf_url;
  bool has_page = false;
};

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

// What its template is rendered from.
PdfViewerRecord pdf_viewer_record(const PdfViewerPage& page);

std::expected<std::string, std::string> render_pdf_viewer_page(const PdfViewerPage& page);

}  // namespace viewer
