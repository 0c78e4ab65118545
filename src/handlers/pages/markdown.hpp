#pragma once
#include <string>
#include <string_view>

namespace viewer {

// CommonMark with pipe tables, strikethrough, task lists and heading attributes
// ("# Title {#id .a .b}"); raw HTML passes through unchanged.
std::string render_markdown(std::string_view markdown);

}  // namespace viewer
