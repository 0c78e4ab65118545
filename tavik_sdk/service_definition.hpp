#pragma once
// The record that registers a service with the supervisor. Its JSON form is a wire
// format: every member always written, in a fixed order, absent values as null.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavik {

enum class ServiceStatus { Start, Stop, Ignore };
enum class ServiceClass { User, System };
enum class RestartPolicy { Always, OnFailure, Never };

struct ServiceConfig {
  std::string name;
  std::string exec;  // the command line the supervisor runs
  std::optional<std::string> dir;
  bool oneshot = false;
  std::map<std::string, std::string> env;
  ServiceStatus status = ServiceStatus::Start;
  ServiceClass service_class = ServiceClass::User;  // written as "class"
  bool critical = false;
  std::vector<std::uint16_t> ports;
  bool kill_others = false;
  std::vector<std::string> process_filters;
};

struct Dependencies {
  std::vector<std::string> after;
  std::vector<std::string> requires_;  // written as "requires"
  std::vector<std::string> wants;
  std::vector<std::string> conflicts;
};

struct LifecycleConfig {
  RestartPolicy restart = RestartPolicy::OnFailure;
  std::uint64_t restart_delay_ms = 0;
  std::uint64_t restart_delay_max_ms = 0;
  std::uint32_t max_restarts = 0;
  std::uint64_t stability_period_ms = 0;
  std::uint64_t start_timeout_ms = 0;
  std::uint64_t stop_timeout_ms = 0;
  std::string stop_signal;
};

struct HealthCheck {
  enum class Type { Tcp, Http, Exec };
  Type type = Type::Tcp;
  std::string target;
  std::uint16_t expect_status = 200;  // Http only
  std::uint64_t interval_ms = 0;
  std::uint64_t timeout_ms = 0;
  std::uint32_t retries = 0;
  std::uint64_t start_period_ms = 0;
};

struct LoggingConfig {
  std::uint64_t buffer_lines = 0;
  std::optional<std::string> file;
  std::optional<std::string> forward;
};

struct ServiceDefinition {
  ServiceConfig service;
  Dependencies dependencies;
  LifecycleConfig lifecycle;
  std::optional<HealthCheck> health;
  LoggingConfig logging;
};

nlohmann::ordered_json to_json(const ServiceDefinition& definition);

}  // namespace tavik
