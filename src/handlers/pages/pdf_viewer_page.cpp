/*
 * Turns requests for a PDF into a redirect, and requests for the viewer into a rendered page.
 * handle_book_pdf and the page handler both go through generate_pdf, which has the books server
 * make the PDF and passes on only an address formed from the returned hash. The viewer record has
 * two builders, one fed by server answers for a whole book and one by the path for a single page,
 * and both end in the same template.
 */
#include "src/handlers/pages/pdf_viewer_page.hpp"

#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/json_defaults.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/page_templates.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

std::string book_url(std::string_view name) {
  return "/book/" + encode_uri_component(name);
}

}  // namespace

Response pdf_redirect_response(const BooksRpcResult& result) {
  if (!result) return text_response(500, "PDF generation failed: " + result.error());
  // A call can succeed and still bring no hash, and then there is no address to redirect to. A
  // hash of "ab12" gives the target "/pdf/ab12".
  auto hash = string_member(result->result, "hash");
  if (!hash) return text_response(500, "PDF generation failed: no hash returned");
  return redirect_response("/pdf/" + *hash);
}

awaitable<Response> generate_pdf(const SharedState& state, std::string_view name) {
  auto result = co_await call_books_rpc(state, "books.pdf", string_params("name", name));
  co_return pdf_redirect_response(result);
}

PdfViewerPage book_pdf_viewer(std::string_view name, const BooksRpcResult& title_result,
                              const BooksRpcResult& namespace_result) {
  PdfViewerPage page;
  page.book_url = book_url(name);
  // The title falls back from "title" to "name" and then to the name in the request, which also
  // serves when the call failed.
  page.title = title_result ? string_or(title_result->result, "title",
                                        string_or(title_result->result, "name", name))
                            : std::string(name);
  page.book_title = page.title;
  page.library_name = namespace_result ? string_or(namespace_result->result, "namespace", "") : "";
  page.has_namespace = !page.library_name.empty();
  page.namespace_url = encode_uri_component(page.library_name);
  // has_page stays false here, so this is just the common start of the book's page addresses, not
  // the address of one page.
  page.page_url = page.book_url + "/page/";
  page.back_url = page.book_url;
  page.download_url = page.book_url + "/pdf";
  page.pdf_url = page.book_url + "/pdf";
  return page;
}

PdfViewerPage book_page_pdf_viewer(std::string_view name, std::string_view page_path,
                                   std::string_view page_title) {
  PdfViewerPage page;
  page.title = std::string(page_title);
  page.book_url = book_url(name);
  // Only the name is known here; the crumb's target is the book page either way.
  page.book_title = std::string(name);
  page.has_page = true;
  page.page_url = page.book_url + "/page/" + encode_uri_path(page_path);
  page.page_title = std::string(page_title);
  // Going back leads to the page, not to the book. The download address ends in "/pdf", which
  // choose_page_view_route takes as a request for the whole book's PDF.
  page.back_url = page.page_url;
  page.download_url = page.page_url + "/pdf";
  page.pdf_url = page.book_url + "/pdf";
  return page;
}

std::expected<std::string, std::string> render_pdf_viewer_page(const PdfViewerPage& page) {
  return render_page("pdf_viewer", page);
}

awaitable<Response> handle_book_pdf(const RequestContext& ctx) {
  co_return co_await generate_pdf(ctx.state, ctx.param("name"));
}

awaitable<Response> handle_book_pdf_viewer(const RequestContext& ctx) {
  std::string name(ctx.param("name"));
  auto params = string_params("name", name);
  auto title_result = co_await call_books_rpc(ctx.state, "books.getPages", params);
  auto namespace_result = co_await call_books_rpc(ctx.state, "books.getPages", params);
  co_return page_response(
      render_pdf_viewer_page(book_pdf_viewer(name, title_result, namespace_result)));
}

}  // namespace viewer
