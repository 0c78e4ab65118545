#pragma once
// The page of one library, GET /library/{ns}: its books with a keyword filter and
// the answers to a question asked within it.

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/handlers/books_rpc.hpp"
#include "src/handlers/pages/page_records.hpp"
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

struct BookCardView {
  std::string name;
  std::string title;
  std::vector<std::string> keywords;
  std::uint64_t page_count = 0;
};

struct LibraryPageView {
  std::string namespace_;
  std::string display_name;
  std::string query;
  std::string tag;
  std::string book;
  std::string topics;
  bool has_query = false;
  std::vector<BookCardView> book_cards;  // after the tag filter
  std::vector<std::string> all_tags;     // over all books, sorted by bytes
  SearchResults found;                   // its namespace filter list is not shown
};

// The view from the "libraries.get" answer; the search part stays empty.
LibraryPageView build_library_view(std::string_view ns, const LibraryQuery& query,
                                   const BooksRpcResult& library);

// Fills the search part from the "search.query" answer.
void add_library_answers(LibraryPageView& view, const BooksRpcResult& answers);

// The banner's icon (Bootstrap Icons class), by the exact namespace.
std::string_view library_banner_icon(std::string_view ns);

// What its template is rendered from.
LibraryRecord library_record(const LibraryPageView& view);

std::expected<std::string, std::string> render_library_page(const LibraryPageView& view);

boost::asio::awaitable<Response> build_library_page(const SharedState& state, std::string ns,
                                                    LibraryQuery query);

}  // namespace viewer
