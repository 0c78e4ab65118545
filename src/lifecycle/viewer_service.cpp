#include "src/lifecycle/viewer_service.hpp"

#include <nlohmann/json.hpp>

#include "core/text/utf8.hpp"

namespace viewer {

std::string build_exec_line(const ServiceInfo& info) {
  std::string line = arko::text::utf8_lossy(info.executable_path.native()) + " serve";
  // With "/opt/viewer" and the arguments "--port" and "80" the line becomes "/opt/viewer serve
  // --port 80".
  for (const auto& arg : info.args) line += " " + arg;
  return line;
}

tavik::ServiceDefinition build_service_definition(const std::string& name,
                                                  const std::string& exec) {
  tavik::ServiceDefinition definition;
  definition.service.name = name;
  definition.service.exec = exec;
  definition.service.oneshot = false;
  definition.service.status = tavik::ServiceStatus::Start;
  definition.service.service_class = tavik::ServiceClass::User;
  definition.service.critical = false;
  definition.service.kill_others = false;
  definition.lifecycle.restart = tavik::RestartPolicy::OnFailure;
  definition.lifecycle.restart_delay_ms = 1000;
  definition.lifecycle.restart_delay_max_ms = 300000;
  definition.lifecycle.max_restarts = 10;
  definition.lifecycle.stability_period_ms = 30000;
  definition.lifecycle.start_timeout_ms = 30000;
  definition.lifecycle.stop_timeout_ms = 10000;
  definition.lifecycle.stop_signal = "SIGTERM";
  definition.logging.buffer_lines = 1000;
  return definition;
}

std::expected<std::string, std::string> render_status_json(
    const tavik::ServiceStatusOutput& status) {
  // ordered_json keeps insertion order, so the order of these assignments is the order shown; an
  // absent optional leaves its key out instead of writing null.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  if (status.error) out["error"] = *status.error;
  if (status.exit_code) out["exit_code"] = *status.exit_code;
  out["name"] = status.name;
  if (status.pid) out["pid"] = *status.pid;
  if (status.restarts) out["restarts"] = *status.restarts;
  out["state"] = status.state;
  // dump throws when a string is not valid UTF-8; caught here, it reaches the caller as an
  // ordinary error value.
  try {
    return out.dump(2);
  } catch (const nlohmann::ordered_json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace viewer
