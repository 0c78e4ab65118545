#pragma once
// The page of one library, GET /library/{ns}: its books with a keyword filter and
// the answers to a question asked within it.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/handlers/books_rpc.hpp"
#include "src/handlers/pages/page_templates.hpp"
#include "src/handlers/pages/search_results.hpp"
#include "src/server/app_state.hpp"
#include "src/server/http_message.hpp"

namespace viewer {

struct LibraryQuery {
  std::string q;
  std::string tag;
  std::string book;
  std::string topics;
};

// The parameters of the query string, or the 400 answer's body for a repeated one.
std::expected<LibraryQuery, std::string> extract_library_query(
    std::optional<std::string_view> query);

struct KeywordView {
  std::string keyword;
};
BOOST_DESCRIBE_STRUCT(KeywordView, (), (keyword))

// One row of the book table, its texts ready to write.
struct BookCardView {
  std::string name_url;  // percent-encoded for the links
  std::string name_js;   // for a script string
  std::string title;
  bool has_keywords = false;
  std::vector<KeywordView> keywords;
  std::string page_count;
};
BOOST_DESCRIBE_STRUCT(BookCardView, (),
                      (name_url, name_js, title, has_keywords, keywords, page_count))

// One keyword of the tag filter.
struct TagLinkView {
  std::string tag;
  std::string href;
  bool active = false;
};
BOOST_DESCRIBE_STRUCT(TagLinkView, (), (tag, href, active))

// What the library page's template reads.
struct LibraryPageView : AnswersView {
  std::string namespace_;
  std::string library_href;
  std::string display_name;
  std::string banner_icon;
  std::string book_count;
  std::string tag;
  bool has_tag = false;
  bool has_books = false;
  std::vector<BookCardView> books;  // after the tag filter
  bool has_tags = false;
  std::vector<TagLinkView> tags;  // over all books, sorted by bytes
};
BOOST_DESCRIBE_STRUCT(LibraryPageView, (AnswersView),
                      (namespace_, library_href, display_name, banner_icon, book_count, tag,
                       has_tag, has_books, books, has_tags, tags))

// The view from the "libraries.get" answer; the answers' part stays empty.
LibraryPageView build_library_view(std::string_view ns, const LibraryQuery& query,
                                   const BooksRpcResult& library);

// Fills the answers' part from the "search.query" answer.
void add_library_answers(LibraryPageView& view, const BooksRpcResult& answers);

// The banner's icon (Bootstrap Icons class), by the exact namespace.
std::string_view library_banner_icon(std::string_view ns);

std::expected<std::string, std::string> render_library_page(const LibraryPageView& view);

boost::asio::awaitable<Response> build_library_page(const SharedState& state, std::string ns,
                                                    LibraryQuery query);

}  // namespace viewer
