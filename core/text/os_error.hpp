#pragma once
// How a system error is told everywhere: "MESSAGE (os error N)".

#include <string>

namespace arko::text {

std::string os_error_text(int code);

}  // namespace arko::text
