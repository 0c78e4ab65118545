#include "src/handlers/books_rpc.hpp"

#include <utility>

#include "core/json/document.hpp"
#include "core/json/json_writer.hpp"
#include "core/net/unix_http_exchange.hpp"

namespace viewer {

namespace {

constexpr arko::net::StepPrefixes failure_prefixes{
    "Connection failed: ", "Build request failed: ", "Request failed: ", "Request failed: "};

}  // namespace

boost::asio::awaitable<BooksRpcResult> call_books_rpc(const SharedState& state,
                                                      std::string_view method,
                                                      nlohmann::json params) {
  SharedState keep = state;  // the caller's reference need not outlive the first suspension

  nlohmann::json call = nlohmann::json::object();
  call["id"] = 1;
  call["jsonrpc"] = "2.0";
  call["method"] = method;
  call["params"] = std::move(params);
  std::string body;
  body.reserve(128);
  arko::json::write_compact(call, body);
  call = nullptr;  // nothing of the call is held while it waits

  arko::net::OutgoingRequest request{
      "POST", "/rpc", {{"Content-Type", "application/json"}}, std::move(body)};
  auto answer = co_await arko::net::exchange(keep->books_socket, std::move(request));
  if (!answer)
    co_return std::unexpected(arko::net::describe_failure(answer.error(), failure_prefixes));

  // Neither the status nor the headers matter; a body that broke off reads as empty.
  auto reply = arko::json::Document::read(answer->body, answer->body.capacity());
  if (!reply) co_return std::unexpected("Parse response failed: " + reply.error());
  arko::json::Node root = reply->root();
  if (auto error = root.member("error"))
    co_return std::unexpected("RPC error: " + arko::json::write_compact(*error));
  arko::json::Node result = root.member("result").value_or(arko::json::Node());
  co_return BooksAnswer{std::move(*reply), result};
}

}  // namespace viewer
