#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace viewer {

// The program's description of itself as a supervised service.
struct ServiceInfo {
  std::string name = "arko_books_viewer";
  std::filesystem::path executable_path = "unknown";
  std::vector<std::string> args;
};

}  // namespace viewer
