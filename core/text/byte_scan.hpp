#pragma once
// Escaping's inner loop: finding the next byte that an escape must replace, sixteen
// bytes at a time where the machine has SSE2 (every x86-64), else byte by byte, and
// copying the runs between them. Escaping runs over every text a page shows, and
// most of those bytes need nothing.

#include <array>
#include <bit>
#include <cstddef>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace arko::text {

// The place of the first byte at or after `from` that is one of `Specials`, or below
// 0x20 when `Controls`; text.size() when there is none. `from` is at most text.size().
template <bool Controls, char... Specials>
std::size_t find_special(std::string_view text, std::size_t from) {
  const char* data = text.data();
  const std::size_t size = text.size();
#if defined(__SSE2__)
  for (; size - from >= 16; from += 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Specials)))), ...);
    if constexpr (Controls) {
      // Unsigned byte <= 0x1F: the larger of it and 0x1F is 0x1F.
      const __m128i last_control = _mm_set1_epi8(0x1F);
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(_mm_max_epu8(chunk, last_control), last_control));
    }
    if (int mask = _mm_movemask_epi8(hits))
      return from + std::countr_zero(static_cast<unsigned>(mask));
  }
#endif
  for (; from < size; ++from) {
    auto byte = static_cast<unsigned char>(data[from]);
    if ((Controls && byte < 0x20) || ((byte == static_cast<unsigned char>(Specials)) || ...))
      return from;
  }
  return size;
}

// What each byte becomes when escaped ("" for a byte kept as it is).
using ByteReplacements = std::array<std::string_view, 256>;

// Appends `text` with every byte that `next` finds (a find_special) replaced by its
// entry in `replacements`, copying the runs between them whole.
template <class Next>
void append_replacing(std::string& out, std::string_view text, const ByteReplacements& replacements,
                      Next next) {
  std::size_t from = 0;
  for (std::size_t at = next(text, 0); at < text.size(); at = next(text, from)) {
    out.append(text, from, at - from);
    out += replacements[static_cast<unsigned char>(text[at])];
    from = at + 1;
  }
  out.append(text, from);
}

// Whether every byte is below 0x80.
inline bool is_ascii(std::string_view text) {
  unsigned char high = 0;
  for (char c : text) high |= static_cast<unsigned char>(c);
  return high < 0x80;
}

}  // namespace arko::text
