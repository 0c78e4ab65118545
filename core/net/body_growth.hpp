#pragma once
// How the body of an answer of declared length grows while it is read. A declared
// length is only the peer's word: memory follows the bytes that have arrived.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace arko::net {

// Room made for a body before its first bytes are read, whatever length it declares.
inline constexpr std::size_t first_body_bytes = 64 * 1024;

// The size to grow a body to once its `have` bytes fill the room it has: four times
// `have` (at least `first_body_bytes` more), never beyond the `declared` length. A
// body thus holds at most four times what came, and growing to n bytes moves fewer
// than 4n/3 bytes in all: a large answer costs few copies.
constexpr std::size_t next_body_size(std::uint64_t declared, std::size_t have) {
  std::uint64_t left = declared > have ? declared - have : 0;
  std::uint64_t step = std::max<std::uint64_t>(3 * std::uint64_t{have}, first_body_bytes);
  return have + static_cast<std::size_t>(std::min(step, left));
}

}  // namespace arko::net
