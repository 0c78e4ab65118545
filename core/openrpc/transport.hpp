#pragma once
// JSON-RPC 2.0 in HTTP/1.1 POST requests over a Unix socket: one new connection per
// call, the whole answer read, a time limit on each call and no retry.

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/json/record_reader.hpp"
#include "core/openrpc/json_rpc.hpp"
#include "core/openrpc/transport_error.hpp"

namespace arko::openrpc {

// How long a call may take, from connecting to the last byte of the answer: a
// supervisor that accepts the connection and never answers must not hold a command
// forever.
inline constexpr std::chrono::milliseconds call_time_limit = std::chrono::seconds(30);

// The detail of a call that ran out of time: "No answer within 30 s".
std::string no_answer_detail(std::chrono::milliseconds limit);

class OpenRpcTransport {
 public:
  // Succeeds only when something accepts connections on the path; the test
  // connection is closed without a byte written.
  static boost::asio::awaitable<std::expected<OpenRpcTransport, TransportError>> connect_unix(
      std::string socket_path, std::chrono::milliseconds time_limit = call_time_limit);

  explicit OpenRpcTransport(std::string path, std::chrono::milliseconds limit = call_time_limit)
      : socket_path(std::move(path)), time_limit_(limit) {}
  // Only before the transport is shared: the counter's value is copied.
  OpenRpcTransport(OpenRpcTransport&& other) noexcept
      : socket_path(std::move(other.socket_path)),
        rpc_path(std::move(other.rpc_path)),
        time_limit_(other.time_limit_),
        next_id(other.next_id.load()) {}

  // How long each call may take.
  std::chrono::milliseconds time_limit() const { return time_limit_; }

  // `params` is the array of positional arguments.
  template <json::DescribedRecord R>
  boost::asio::awaitable<std::expected<R, TransportError>> call_method(
      std::string method, nlohmann::ordered_json params) {
    auto result = co_await call_for_result(std::move(method), std::move(params));
    if (!result) co_return std::unexpected(std::move(result.error()));
    auto record = json::read_record_value<R>(result->result);
    if (!record)
      co_return std::unexpected(
          TransportError::deserialization("Failed to deserialize result: " + record.error()));
    co_return std::move(*record);
  }

  // Everything of a call up to the answer's result member.
  boost::asio::awaitable<std::expected<RpcResult, TransportError>> call_for_result(
      std::string method, nlohmann::ordered_json params);

 private:
  std::string socket_path;
  std::string rpc_path = "/rpc";
  std::chrono::milliseconds time_limit_;
  std::atomic<std::uint64_t> next_id{1};  // spent by every call, failed ones too
};

// One HTTP exchange: the complete body of a 2xx answer, or the failed step. An
// exchange still going after `time_limit` is abandoned, its connection closed.
boost::asio::awaitable<std::expected<std::string, TransportError>> send_unix_request(
    std::string socket_path, std::string target, std::string body,
    std::chrono::milliseconds time_limit = call_time_limit);

// "500 Internal Server Error"; the digits alone for a status without a standard phrase.
std::string status_line_text(unsigned status);

}  // namespace arko::openrpc
