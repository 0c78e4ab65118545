#pragma once
// The spare bytes a JSON text needs behind it to be read where it lies: a body kept
// with this much room to spare is read without a copy.

#include <cstddef>

namespace arko::json {

inline constexpr std::size_t read_padding = 64;

}  // namespace arko::json
