#pragma once
// The typed client of the process supervisor: one JSON-RPC call per method through
// its transport, the answer's result read into the method's record.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/openrpc/transport.hpp"
#include "tavik_sdk/result_records.hpp"
#include "tavik_sdk/service_definition.hpp"

namespace tavik {

using arko::openrpc::TransportError;

template <class T>
using CallResult = std::expected<T, TransportError>;

class SupervisorClient {
 public:
  explicit SupervisorClient(arko::openrpc::OpenRpcTransport transport)
      : transport_(std::move(transport)) {}

  boost::asio::awaitable<CallResult<ServiceSetOutput>> service_set(
      const ServiceDefinition& definition);
  boost::asio::awaitable<CallResult<ServiceStartOutput>> service_start(std::string name);
  boost::asio::awaitable<CallResult<ServiceStopOutput>> service_stop(std::string name);
  boost::asio::awaitable<CallResult<ServiceStatusOutput>> service_status(std::string name);
  boost::asio::awaitable<CallResult<LogsGetOutput>> logs_get(std::optional<std::string> name,
                                                             std::optional<std::int64_t> lines);

 private:
  arko::openrpc::OpenRpcTransport transport_;
};

// A client for the supervisor at `socket_path`, after a test connection; each of its
// calls fails once it has gone on for `time_limit`.
boost::asio::awaitable<CallResult<SupervisorClient>> connect_unix(
    std::string socket_path, std::chrono::milliseconds time_limit = arko::openrpc::call_time_limit);

// The params arrays; an absent value of logs.get is left out, never null.
nlohmann::ordered_json service_set_params(const ServiceDefinition& definition);
nlohmann::ordered_json name_params(const std::string& name);
nlohmann::ordered_json logs_get_params(const std::optional<std::string>& name,
                                       std::optional<std::int64_t> lines);

}  // namespace tavik
