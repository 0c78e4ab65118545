#pragma once
#include <string_view>

namespace viewer {
inline constexpr std::string_view program_name = "arko_books_viewer";
// The project's version in CMakeLists.txt, its one source.
inline constexpr std::string_view program_version = ARKO_VERSION;
}  // namespace viewer
