#pragma once
// The raw forwarder to the books server, and the pieces of the pass-through routes
// that need no server to be tested.

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/net/unix_http_exchange.hpp"
#include "src/server/app_state.hpp"

namespace viewer {

// The books server's response (status, headers as received, the whole body, which is
// empty when it could not be read), or an error text starting with
// "Connection failed: ", "Failed to build request: " or "Request failed: ".
using ProxyResult = std::expected<arko::net::IncomingResponse, std::string>;

// One request over a new connection; only Content-Type (when given) is set, and the
// body's length. `socket_path`, `target` and `content_type` must outlive the call.
boost::asio::awaitable<ProxyResult> proxy_request(std::string_view socket_path, std::string method,
                                                  std::string_view target,
                                                  std::optional<std::string_view> content_type,
                                                  std::string body);

// The request `proxy_request` sends, for an exchange made by the caller; the views
// must outlive it.
arko::net::OutgoingRequest books_request(std::string_view method, std::string_view target,
                                         std::optional<std::string_view> content_type,
                                         std::string body);
// The error text of a forward that failed at that step.
std::string describe_proxy_failure(const arko::net::Failure& failure);

// A decoded path parameter made fit for a request target again: every byte that may
// not stand in a path segment is percent-encoded, "/" is kept.
std::string encode_target_path(std::string_view decoded);

// True when a "/"-separated segment of `path` is "." or "..": the books server would
// resolve the path to one outside the prefix it was sent under.
bool has_dot_segment(std::string_view path);

// True when every byte is a tab or lies in 0x20..0x7E (an empty value qualifies).
bool is_visible_header_value(std::string_view value);

}  // namespace viewer
