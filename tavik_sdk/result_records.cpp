/*
 * Describes how each supervisor answer maps from JSON keys to struct members, for the shared
 * record reader. Each overload takes an empty type tag, so the description for a type can be
 * selected at compile time without creating a value of it. The tables are built at compile time
 * and returned by reference.
 */
#include "tavik_sdk/result_records.hpp"

namespace tavik {

using arko::json::field;
using arko::json::FieldSpec;
using arko::json::RecordSpec;

const RecordSpec& describe_record(std::type_identity<ServiceSetOutput>) {
  // Both objects are static because the returned reference must stay valid after the call. A new
  // struct member also needs a row here, or the description will not mention it.
  static constexpr FieldSpec fields[] = {
      field<&ServiceSetOutput::name>("name"),
      field<&ServiceSetOutput::path>("path"),
      field<&ServiceSetOutput::warnings>("warnings"),
  };
  static constexpr RecordSpec spec{"ServiceSetOutput", fields};
  return spec;
}

const RecordSpec& describe_record(std::type_identity<ServiceStartOutput>) {
  static constexpr FieldSpec fields[] = {field<&ServiceStartOutput::ok>("ok")};
  static constexpr RecordSpec spec{"ServiceStartOutput", fields};
  return spec;
}

const RecordSpec& describe_record(std::type_identity<ServiceStopOutput>) {
  static constexpr FieldSpec fields[] = {field<&ServiceStopOutput::ok>("ok")};
  static constexpr RecordSpec spec{"ServiceStopOutput", fields};
  return spec;
}

const RecordSpec& describe_record(std::type_identity<ServiceStatusOutput>) {
  // Each row pairs a key with a member pointer, so the member's type comes from the struct and the
  // key text can be changed independently of the member's name.
  static constexpr FieldSpec fields[] = {
      field<&ServiceStatusOutput::error>("error"),
      field<&ServiceStatusOutput::exit_code>("exit_code"),
      field<&ServiceStatusOutput::name>("name"),
      field<&ServiceStatusOutput::pid>("pid"),
      field<&ServiceStatusOutput::restarts>("restarts"),
      field<&ServiceStatusOutput::state>("state"),
  };
  static constexpr RecordSpec spec{"ServiceStatusOutput", fields};
  return spec;
}

const RecordSpec& describe_record(std::type_identity<LogsGetOutput>) {
  static constexpr FieldSpec fields[] = {field<&LogsGetOutput::logs>("logs")};
  static constexpr RecordSpec spec{"LogsGetOutput", fields};
  return spec;
}

}  // namespace tavik
