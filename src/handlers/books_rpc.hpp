#pragma once
// The books server's JSON-RPC client used by every page.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/json/document.hpp"
#include "src/server/app_state.hpp"

namespace viewer {

// A reply read once; the pages read its result in place.
struct BooksAnswer {
  arko::json::Document reply;
  arko::json::Node result;  // the `result` member, null when absent
};

// The answer, or an error text starting with "Connection failed: ", "Build request
// failed: ", "Request failed: ", "Parse response failed: " or "RPC error: ".
using BooksRpcResult = std::expected<BooksAnswer, std::string>;

boost::asio::awaitable<BooksRpcResult> call_books_rpc(const SharedState& state,
                                                      std::string_view method,
                                                      nlohmann::json params);

}  // namespace viewer
