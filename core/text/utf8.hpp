#pragma once
// UTF-8 checks for bytes that come from outside (environment, paths, peers).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace arko::text {

// Where the first bad sequence starts and how long it is (0 when the input ends inside it).
struct Utf8Fault {
  std::size_t index;
  std::size_t length;
};

// The sequence starting at `at` (inside `bytes`): valid with its length, or invalid
// with the length of its maximal invalid prefix (at least 1); `truncated` when the
// bytes end inside an otherwise valid prefix.
struct Utf8Sequence {
  bool valid;
  std::size_t length;
  bool truncated;
};
Utf8Sequence utf8_sequence_at(std::string_view bytes, std::size_t at);

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);
inline bool is_valid_utf8(std::string_view bytes) {
  return !find_utf8_fault(bytes);
}

// Each maximal invalid subsequence becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace arko::text
