#pragma once
// Percent-encoding and decoding of URL parts: the one place for both.

#include <array>
#include <string>
#include <string_view>

namespace arko::text {

// The bytes that stay as they are when encoding; every other byte becomes %XX.
class KeptBytes {
 public:
  // Letters, digits and `others`.
  constexpr explicit KeptBytes(std::string_view others) {
    for (unsigned c = 0; c < 256; ++c)
      kept_[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    for (char c : others) kept_[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool operator()(unsigned char c) const { return kept_[c]; }

 private:
  std::array<bool, 256> kept_{};
};

// What the browser's encodeURIComponent keeps: for one path segment or query value.
inline constexpr KeptBytes uri_component_bytes{"-_.!~*'()"};
// The same, with the "/" between path segments kept.
inline constexpr KeptBytes uri_path_bytes{"-_.!~*'()/"};
// What a path may hold as it is (unreserved, sub-delims, ":", "@"), "/" included.
inline constexpr KeptBytes target_path_bytes{"-._~!$&'()*+,;=:@/"};

// Upper-case hex digits, as browsers write them.
std::string percent_encode(std::string_view text, const KeptBytes& kept);

// %XX escapes decoded; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace arko::text
