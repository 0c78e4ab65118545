#pragma once
#include <string>

namespace viewer {

// The error of a life-cycle command: one message, displayed as it is.
struct CommandError {
  std::string message;
};

}  // namespace viewer
