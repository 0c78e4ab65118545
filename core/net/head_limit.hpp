#pragma once
// The largest HTTP head either side reads: 8,192 bytes of request or status line and
// 100 header lines of 4,096. The server reads requests up to it, the exchange answers
// (interim ones included).

#include <cstddef>

namespace arko::net {

inline constexpr std::size_t max_head_bytes = 417'792;

}  // namespace arko::net
