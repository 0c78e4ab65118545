/*
 * Turns each typed call into a method name and a positional params array, hands both to the
 * transport and returns its CallResult unchanged, so transport errors reach the caller as values.
 * A client comes from connect_unix, which wraps a transport that has already connected.
 */
#include "tavik_sdk/supervisor_client.hpp"

namespace tavik {

namespace asio = boost::asio;
using ordered_json = nlohmann::ordered_json;

ordered_json service_set_params(const ServiceDefinition& definition) {
  // array() states the one-element array outright; bare braces around a single JSON value may be
  // taken as a copy of it.
  return ordered_json::array({to_json(definition)});
}

ordered_json name_params(const std::string& name) {
  ordered_json params = ordered_json::array();
  params.push_back(name);
  return params;
}

// Values take the next free position: "web" and 50 give ["web",50], 50 alone gives [50], and
// neither gives [].
ordered_json logs_get_params(const std::optional<std::string>& name,
                             std::optional<std::int64_t> lines) {
  ordered_json params = ordered_json::array();
  if (name) params.push_back(*name);
  if (lines) params.push_back(*lines);
  return params;
}

// An awaitable starts only when awaited, and the params are built then, so the definition and this
// client must outlive the call.
asio::awaitable<CallResult<ServiceSetOutput>> SupervisorClient::service_set(
    const ServiceDefinition& definition) {
  co_return co_await transport_.call_method<ServiceSetOutput>("service.set",
                                                              service_set_params(definition));
}

// The name is taken by value so that the coroutine frame owns it, even when the caller passes a
// temporary.
asio::awaitable<CallResult<ServiceStartOutput>> SupervisorClient::service_start(std::string name) {
  co_return co_await transport_.call_method<ServiceStartOutput>("service.start", name_params(name));
}

asio::awaitable<CallResult<ServiceStopOutput>> SupervisorClient::service_stop(std::string name) {
  co_return co_await transport_.call_method<ServiceStopOutput>("service.stop", name_params(name));
}

asio::awaitable<CallResult<ServiceStatusOutput>> SupervisorClient::service_status(
    std::string name) {
  co_return co_await transport_.call_method<ServiceStatusOutput>("service.status",
                                                                 name_params(name));
}

asio::awaitable<CallResult<LogsGetOutput>> SupervisorClient::logs_get(
    std::optional<std::string> name, std::optional<std::int64_t> lines) {
  co_return co_await transport_.call_method<LogsGetOutput>("logs.get",
                                                           logs_get_params(name, lines));
}

asio::awaitable<CallResult<SupervisorClient>> connect_unix(std::string socket_path,
                                                           std::chrono::milliseconds time_limit) {
  auto transport =
      co_await arko::openrpc::OpenRpcTransport::connect_unix(std::move(socket_path), time_limit);
  if (!transport) co_return std::unexpected(std::move(transport.error()));
  co_return SupervisorClient(std::move(*transport));
}

}  // namespace tavik
