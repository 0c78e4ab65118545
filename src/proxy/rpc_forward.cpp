#include "src/proxy/rpc_forward.hpp"

#include <utility>

#include "core/json/json_writer.hpp"
#include "src/proxy/proxy_request.hpp"

namespace viewer {

namespace {

// {"error":{"code":-32000,"message":...},"id":...,"jsonrpc":"2.0"}, keys in order.
std::string error_object(arko::json::Node id, std::string_view message) {
  std::string out = R"({"error":{"code":-32000,"message":)";
  arko::json::write_compact(arko::json::Value(message), out);
  out += R"(},"id":)";
  arko::json::write_compact(id, out);
  out += R"(,"jsonrpc":"2.0"})";
  return out;
}

}  // namespace

boost::asio::awaitable<std::string> forward_rpc_request(const SharedState& state,
                                                        arko::json::Node body) {
  SharedState keep = state;
  arko::json::Node id = body.member("id").value_or(arko::json::Node());

  // Written anew: the books server gets the normalised form, never the browser's bytes.
  std::string bytes;
  bytes.reserve(128);
  arko::json::write_compact(body, bytes);

  auto answer = co_await proxy_request(keep->books_socket, "POST", "/rpc", "application/json",
                                       std::move(bytes));
  if (!answer) co_return error_object(id, answer.error());

  // Neither status nor headers are looked at; a body that broke off reads as empty.
  auto value = arko::json::Document::read(answer->body, answer->body.capacity());
  if (!value) co_return error_object(id, "Failed to parse server response");
  co_return arko::json::write_compact(value->root());
}

}  // namespace viewer
