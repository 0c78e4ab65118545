#pragma once
// The one way to standard error for texts that must not go through logging (command
// failures, start-up aborts, a transport's report): whole, after standard output.

#include <string_view>

namespace arko::io {

void write_standard_error(std::string_view text);

}  // namespace arko::io
