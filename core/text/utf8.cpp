/*
 * Splits bytes into UTF-8 sequences. Both loops step by the length utf8_sequence_at reports, which
 * is at least 1, so they reach the end on any input.
 */
#include "core/text/utf8.hpp"

namespace arko::text {

Utf8Sequence utf8_sequence_at(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char first = byte(at);
  if (first < 0x80) return {true, 1, false};
  std::size_t need;
  // Only the second byte has narrower bounds: after E0 or F0 they shut out overlong forms, after
  // ED surrogates, after F4 values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    need = 1;
  } else if (first >= 0xE0 && first <= 0xEF) {
    need = 2;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    need = 3;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return {false, 1, false};
  }
  std::size_t i = 1;
  for (; i <= need; ++i) {
    if (at + i >= s.size()) return {false, i, true};
    unsigned char c = byte(at + i);
    unsigned char lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    // The offending byte is not counted: E2 28 gives length 1, so 28 is read next as a character
    // of its own.
    if (c < lo || c > hi) return {false, i, false};
  }
  return {true, need + 1, false};
}

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Sequence step = utf8_sequence_at(bytes, at);
    if (!step.valid) return Utf8Fault{at, step.truncated ? 0 : step.length};
    at += step.length;
  }
  return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    Utf8Sequence step = utf8_sequence_at(bytes, at);
    if (step.valid)
      out.append(bytes.substr(at, step.length));
    else
      out.append("\xEF\xBF\xBD");
    at += step.length;
  }
  return out;
}

}  // namespace arko::text
