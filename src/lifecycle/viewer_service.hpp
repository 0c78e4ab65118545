#pragma once
// How the viewer describes itself to the supervisor, and how it shows a status.

#include <expected>
#include <string>

#include "src/base/service_info.hpp"
#include "tavik_sdk/result_records.hpp"
#include "tavik_sdk/service_definition.hpp"

namespace viewer {

// The executable path (invalid UTF-8 replaced), " serve", then each extra argument
// after one blank; nothing quoted.
std::string build_exec_line(const ServiceInfo& info);

tavik::ServiceDefinition build_service_definition(const std::string& name, const std::string& exec);

// Pretty JSON of the members that have a value, in the fixed order error, exit_code,
// name, pid, restarts, state; the JSON writer's message when it cannot be written.
std::expected<std::string, std::string> render_status_json(
    const tavik::ServiceStatusOutput& status);

}  // namespace viewer
