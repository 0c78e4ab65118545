#include "src/handlers/books_rpc.hpp"

namespace viewer {

// Not built yet.
boost::asio::awaitable<BooksRpcResult> call_books_rpc(const SharedState&, std::string_view, nlohmann::json) {
  co_return std::unexpected(std::string("Connection failed: not built yet"));
}

}  // namespace viewer
