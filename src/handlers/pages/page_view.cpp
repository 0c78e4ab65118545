/*
 * Answers an address under a book's pages by looking first at how its path ends. A viewer address
 * is answered from the path alone, a PDF address goes on to generate_pdf, and the rest are fetched
 * with "books.getPage". That JSON result passes through build_page_view into a PageView, which the
 * template then renders. Absent members are settled while the view is filled, so after a
 * successful call only rendering can still fail.
 */
#include "src/handlers/pages/page_view.hpp"

#include <algorithm>

#include "src/handlers/books_rpc.hpp"
#include "src/handlers/handlers.hpp"
#include "src/handlers/pages/escaping.hpp"
#include "src/handlers/pages/json_defaults.hpp"
#include "src/handlers/pages/markdown_memo.hpp"
#include "src/handlers/pages/page_response.hpp"
#include "src/handlers/pages/page_templates.hpp"
#include "src/handlers/pages/pdf_viewer_page.hpp"

namespace viewer {

using boost::asio::awaitable;

namespace {

constexpr std::string_view viewer_suffix = "/pdf/viewer";
constexpr std::string_view pdf_suffix = "/pdf";

std::string book_title_of(Node result, std::string_view name) {
  // The first of the two members present decides, whatever its type.
  auto member = find_member(result, "bookTitle");
  if (!member) member = find_member(result, "book");
  return std::string(member && member->is_string() ? member->string() : name);
}

// Ready HTML wins. Without it the Markdown in "content" is converted through the shared memo, and
// a missing or non-string "content" counts as empty Markdown.
std::string content_of(Node result) {
  if (auto html = string_member(result, "contentHtml")) return std::move(*html);
  auto content = find_member(result, "content");
  std::string_view markdown = content && content->is_string() ? content->string() : "";
  return *shared_markdown_memo().html_of(markdown);
}

// The address of a page of the book at `book_url`.
std::string page_url(std::string_view book_url, std::string_view path) {
  return std::string(book_url) + "/page/" + encode_uri_path(path);
}

// Without an "otherPages" array the list stays empty. An element with missing members still gets
// an entry, with empty texts and not marked as current.
std::vector<OtherPageLink> other_pages_of(Node result, std::string_view book_url) {
  std::vector<OtherPageLink> links;
  auto list = array_member(result, "otherPages");
  if (!list) return links;
  links.reserve(list->items().size());
  for (Node element : list->items()) {
    links.push_back({page_url(book_url, string_or(element, "path", "")),
                     string_or(element, "displayTitle", ""), bool_or(element, "isCurrent", false)});
  }
  return links;
}

}  // namespace

// The slash belongs to each suffix: "notes/my_page/pdf/viewer" gives the page path "notes/my_page"
// and the title "my page", "notes/pdf" asks for the PDF, and a bare "pdf" is an ordinary page.
PageViewRoute choose_page_view_route(std::string_view path) {
  if (path.size() >= viewer_suffix.size() && path.ends_with(viewer_suffix)) {
    PageViewRoute route{PageViewTarget::pdf_viewer,
                        std::string(path.substr(0, path.size() - viewer_suffix.size())), ""};
    auto slash = route.page_path.rfind('/');
    route.page_title =
        slash == std::string::npos ? route.page_path : route.page_path.substr(slash + 1);
    std::ranges::replace(route.page_title, '_', ' ');
    return route;
  }
  // The part before the suffix is dropped because the PDF is made for the whole book, from its
  // name alone.
  if (path.size() >= pdf_suffix.size() && path.ends_with(pdf_suffix))
    return {PageViewTarget::book_pdf, "", ""};
  return {PageViewTarget::page, "", ""};
}

PageView build_page_view(Node result, std::string_view name, std::string_view path) {
  PageView view;
  view.title = string_or(result, "title", "Page");
  view.book_title = book_title_of(result, name);
  view.book_url = "/book/" + encode_uri_component(name);
  // Built on view.book_url, which has to be set before this line; the neighbour links and the side
  // panel below rely on it too.
  view.page_url = page_url(view.book_url, path);
  view.path = std::string(path);
  view.content_html = content_of(result);
  // A "pageNumber" of 4 is shown as "5", and a missing one as "1".
  view.number = decimal_plus_one(u64_or(result, "pageNumber", 0));
  std::string prev_path = string_or(result, "prevPath", "");
  // An empty path means there is no neighbour. The address is built all the same, so it only means
  // something when this flag is true; the next page works alike.
  view.has_prev = !prev_path.empty();
  view.prev_url = page_url(view.book_url, prev_path);
  std::string next_path = string_or(result, "nextPath", "");
  view.has_next = !next_path.empty();
  view.next_url = page_url(view.book_url, next_path);
  view.other_pages = other_pages_of(result, view.book_url);
  return view;
}

std::expected<std::string, std::string> render_page_view(const PageView& view) {
  return render_page("page_view", view);
}

awaitable<Response> handle_page_view(const RequestContext& ctx) {
  std::string name(ctx.param("name"));
  std::string path(ctx.param("path"));
  auto route = choose_page_view_route(path);
  // No call is made to the books server on this route, so a page that does not exist gets a viewer
  // as well.
  if (route.target == PageViewTarget::pdf_viewer) {
    co_return page_response(
        render_pdf_viewer_page(book_page_pdf_viewer(name, route.page_path, route.page_title)));
  }
  if (route.target == PageViewTarget::book_pdf) co_return co_await generate_pdf(ctx.state, name);

  auto result = co_await call_books_rpc(ctx.state, "books.getPage",
                                        string_params("book", name, "page", path));
  // Every failure of the call ends as a 404, whatever its cause; the error text tells them apart.
  if (!result) co_return text_response(404, "Page not found: " + result.error());
  co_return page_response(render_page_view(build_page_view(result->result, name, path)));
}

}  // namespace viewer
