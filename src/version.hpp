/*
 * Compile-time name and version text; the startup log prints the version.
 */
#pragma once
#include <string_view>

namespace viewer {
inline constexpr std::string_view program_name = "arko_books_viewer";
inline constexpr std::string_view program_version = "0.1.0";
}  // namespace viewer
