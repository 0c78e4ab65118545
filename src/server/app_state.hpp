#pragma once
#include <memory>
#include <string>

namespace viewer {

// The router's shared, read-only state.
struct AppState {
  std::string books_socket;
};

using SharedState = std::shared_ptr<const AppState>;

}  // namespace viewer
