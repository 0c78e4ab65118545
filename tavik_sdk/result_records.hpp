/*
 * Plain value types for the supervisor's answers, each paired with an overload that supplies its
 * field description. Optional members separate a missing value from an empty or zero one.
 */
#pragma once
// What the supervisor's methods answer, read from the `result` member.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/record_reader.hpp"

namespace tavik {

struct ServiceSetOutput {
  std::string name;
  std::optional<std::string> path;
  // Without a value there was no list at all, which differs from an empty list.
  std::optional<std::vector<std::string>> warnings;
};

struct ServiceStartOutput {
  // Starts false, so an object that was never filled in does not read as success.
  bool ok = false;
};

struct ServiceStopOutput {
  bool ok = false;
};

struct ServiceStatusOutput {
  std::optional<std::string> error;
  // An exit code of 0 is a real value, so test for presence before reading it.
  std::optional<std::int64_t> exit_code;
  std::string name;
  std::optional<std::int64_t> pid;
  std::optional<std::int64_t> restarts;
  std::string state;
};

struct LogsGetOutput {
  std::vector<std::string> logs;
};

const arko::json::RecordSpec& describe_record(std::type_identity<ServiceSetOutput>);
const arko::json::RecordSpec& describe_record(std::type_identity<ServiceStartOutput>);
const arko::json::RecordSpec& describe_record(std::type_identity<ServiceStopOutput>);
const arko::json::RecordSpec& describe_record(std::type_identity<ServiceStatusOutput>);
const arko::json::RecordSpec& describe_record(std::type_identity<LogsGetOutput>);

}  // namespace tavik
