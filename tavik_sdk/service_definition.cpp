/*
 * Builds the JSON form of a service definition: to_json asks one helper per section for its part
 * and nests the results under five keys. The helpers share no state and return their values whole.
 * Since ordered_json keeps keys in the order they are first assigned, the sequence of assignment
 * statements is the order on the wire, and moving one changes the output.
 */
#include "tavik_sdk/service_definition.hpp"

namespace tavik {

using ordered_json = nlohmann::ordered_json;

namespace {

// Both branches name ordered_json because the conditional operator needs one common type. A
// present but empty string is written as "", and only an absent one as null.
ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// Starting from array() makes an empty vector come out as []; a default-constructed value would
// stay null.
ordered_json list(const std::vector<std::string>& items) {
  ordered_json array = ordered_json::array();
  for (const auto& item : items) array.push_back(item);
  return array;
}

const char* text_of(ServiceStatus status) {
  switch (status) {
    case ServiceStatus::Start:
      return "start";
    case ServiceStatus::Stop:
      return "stop";
    case ServiceStatus::Ignore:
      return "ignore";
  }
  // Reached only by a value that matches no enumerator, such as one cast from an integer; the text
  // is that of the field's default, Start.
  return "start";
}

const char* text_of(RestartPolicy policy) {
  switch (policy) {
    case RestartPolicy::Always:
      return "always";
    case RestartPolicy::OnFailure:
      return "on-failure";
    case RestartPolicy::Never:
      return "never";
  }
  return "on-failure";
}

const char* text_of(HealthCheck::Type type) {
  switch (type) {
    case HealthCheck::Type::Tcp:
      return "tcp";
    case HealthCheck::Type::Http:
      return "http";
    case HealthCheck::Type::Exec:
      return "exec";
  }
  return "tcp";
}

ordered_json service_json(const ServiceConfig& service) {
  ordered_json env = ordered_json::object();
  // The source is a std::map, so variables come out sorted by name, whatever order they were added
  // in.
  for (const auto& [name, value] : service.env) env[name] = value;
  ordered_json ports = ordered_json::array();
  for (auto port : service.ports) ports.push_back(port);

  ordered_json out = ordered_json::object();
  out["name"] = service.name;
  out["exec"] = service.exec;
  out["dir"] = optional_text(service.dir);
  out["oneshot"] = service.oneshot;
  out["env"] = std::move(env);
  out["status"] = text_of(service.status);
  out["class"] = service.service_class == ServiceClass::User ? "user" : "system";
  out["critical"] = service.critical;
  out["ports"] = std::move(ports);
  out["kill_others"] = service.kill_others;
  out["process_filters"] = list(service.process_filters);
  return out;
}

ordered_json dependencies_json(const Dependencies& dependencies) {
  ordered_json out = ordered_json::object();
  out["after"] = list(dependencies.after);
  // The field has a trailing underscore because requires is a C++20 keyword; the key has none.
  out["requires"] = list(dependencies.requires_);
  out["wants"] = list(dependencies.wants);
  out["conflicts"] = list(dependencies.conflicts);
  return out;
}

ordered_json lifecycle_json(const LifecycleConfig& lifecycle) {
  ordered_json out = ordered_json::object();
  out["restart"] = text_of(lifecycle.restart);
  out["restart_delay_ms"] = lifecycle.restart_delay_ms;
  out["restart_delay_max_ms"] = lifecycle.restart_delay_max_ms;
  out["max_restarts"] = lifecycle.max_restarts;
  out["stability_period_ms"] = lifecycle.stability_period_ms;
  out["start_timeout_ms"] = lifecycle.start_timeout_ms;
  out["stop_timeout_ms"] = lifecycle.stop_timeout_ms;
  // A plain string, not an optional: left unset it is written as "", not null.
  out["stop_signal"] = lifecycle.stop_signal;
  return out;
}

ordered_json health_json(const std::optional<HealthCheck>& health) {
  // nullptr converts to JSON null, so the caller still writes the health key.
  if (!health) return nullptr;
  ordered_json out = ordered_json::object();
  out["type"] = text_of(health->type);
  out["target"] = health->target;
  // The key exists only for Http: such a check has seven keys, a Tcp or Exec one six.
  if (health->type == HealthCheck::Type::Http) out["expect_status"] = health->expect_status;
  out["interval_ms"] = health->interval_ms;
  out["timeout_ms"] = health->timeout_ms;
  out["retries"] = health->retries;
  out["start_period_ms"] = health->start_period_ms;
  return out;
}

ordered_json logging_json(const LoggingConfig& logging) {
  ordered_json out = ordered_json::object();
  out["buffer_lines"] = logging.buffer_lines;
  out["file"] = optional_text(logging.file);
  out["forward"] = optional_text(logging.forward);
  return out;
}

}  // namespace

ordered_json to_json(const ServiceDefinition& definition) {
  ordered_json out = ordered_json::object();
  out["service"] = service_json(definition.service);
  out["dependencies"] = dependencies_json(definition.dependencies);
  out["lifecycle"] = lifecycle_json(definition.lifecycle);
  out["health"] = health_json(definition.health);
  out["logging"] = logging_json(definition.logging);
  return out;
}

}  // namespace tavik
