/*
 * Builds the requests for the books server, makes the exchange whose answer is read whole, and
 * supplies the path and header checks of the pass-through routes. proxy_request goes through
 * books_request and describe_proxy_failure, which the streaming forward uses too, so both ways
 * send the same shape of request and fail with the same texts. Nothing here keeps state between
 * calls.
 */
#include "src/proxy/proxy_request.hpp"

#include <algorithm>
#include <utility>

#include "core/text/url.hpp"

namespace viewer {

namespace {

constexpr arko::net::StepPrefixes failure_prefixes{
    "Connection failed: ", "Failed to build request: ", "Request failed: ", "Request failed: "};

}  // namespace

arko::net::OutgoingRequest books_request(std::string_view method, std::string_view target,
                                         std::optional<std::string_view> content_type,
                                         std::string body) {
  arko::net::OutgoingRequest request{method, target, {}, std::move(body)};
  if (content_type) request.headers.push_back({"Content-Type", std::string(*content_type)});
  return request;
}

std::string describe_proxy_failure(const arko::net::Failure& failure) {
  return arko::net::describe_failure(failure, failure_prefixes);
}

boost::asio::awaitable<ProxyResult> proxy_request(std::string_view socket_path, std::string method,
                                                  std::string_view target,
                                                  std::optional<std::string_view> content_type,
                                                  std::string body) {
  // method is a by-value parameter and lives in the coroutine's frame, so a view of it in the
  // request stays valid across the wait.
  auto request = books_request(method, target, content_type, std::move(body));
  auto answer = co_await arko::net::exchange(socket_path, std::move(request));
  if (!answer) co_return std::unexpected(describe_proxy_failure(answer.error()));
  co_return std::move(*answer);
}

std::string encode_target_path(std::string_view decoded) {
  return arko::text::percent_encode(decoded, arko::text::target_path_bytes);
}

bool has_dot_segment(std::string_view path) {
  for (std::size_t start = 0;;) {
    std::size_t end = path.find('/', start);
    // For the last segment end is npos, and substr cuts the oversized count to what is left.
    // "a/../b" is caught at its second segment; "a/..b" and an empty path pass.
    std::string_view segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

bool is_visible_header_value(std::string_view value) {
  return std::ranges::all_of(value, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

}  // namespace viewer
