// The shared text rules: case-insensitive compares, tokens, trimming, URL encoding,
// finding the bytes an escape replaces.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/text/ascii.hpp"
#include "core/text/byte_scan.hpp"
#include "core/text/url.hpp"

namespace {

using namespace arko::text;
using namespace std::string_literals;

TEST(Iequals, IgnoresOnlyTheCaseOfAsciiLetters) {
  EXPECT_TRUE(iequals("Content-Length", "content-length"));
  EXPECT_TRUE(iequals("", ""));
  EXPECT_FALSE(iequals("chunked", "chunke"));
  EXPECT_FALSE(iequals("a", "b"));
  EXPECT_FALSE(iequals("\xC4", "\xE4"));  // Latin-1 letters are bytes, not letters
  // Differing in case at the last byte, at the very end of an allocation.
  auto left = std::make_unique<char[]>(5), right = std::make_unique<char[]>(5);
  std::memcpy(left.get(), "debuG", 5);
  std::memcpy(right.get(), "debug", 5);
  EXPECT_TRUE(iequals({left.get(), 5}, {right.get(), 5}));
}

TEST(IsToken, TakesTheTokenCharactersOnly) {
  EXPECT_TRUE(is_token("GET"));
  EXPECT_TRUE(is_token("x-a!#$%&'*+.^_`|~9"));
  EXPECT_FALSE(is_token(""));
  EXPECT_FALSE(is_token("a b"));
  EXPECT_FALSE(is_token("a:b"));
  EXPECT_FALSE(is_token("\xC3\xA9"));
}

TEST(Trim, DropsTheGivenBlanksAtBothEnds) {
  EXPECT_EQ(trim(" \ta b\t "), "a b");
  EXPECT_EQ(trim(" \t "), "");
  EXPECT_EQ(trim("\r\nx\n", " \t\r\n"), "x");
  EXPECT_EQ(trim("\nx"), "\nx");
}

TEST(PercentEncode, KeepsExactlyTheBytesOfItsSet) {
  const std::string all_ascii = "a/b c?d#e%f:g@h!i*j'k(l)m;n=o+p,q$r&s~t-u_v.w";
  EXPECT_EQ(percent_encode(all_ascii, uri_component_bytes),
            "a%2Fb%20c%3Fd%23e%25f%3Ag%40h!i*j'k(l)m%3Bn%3Do%2Bp%2Cq%24r%26s~t-u_v.w");
  EXPECT_EQ(percent_encode(all_ascii, uri_path_bytes),
            "a/b%20c%3Fd%23e%25f%3Ag%40h!i*j'k(l)m%3Bn%3Do%2Bp%2Cq%24r%26s~t-u_v.w");
  EXPECT_EQ(percent_encode(all_ascii, target_path_bytes),
            "a/b%20c%3Fd%23e%25f:g@h!i*j'k(l)m;n=o+p,q$r&s~t-u_v.w");
  EXPECT_EQ(percent_encode("\xC3\xA9\x00"s, uri_component_bytes), "%C3%A9%00");
}

TEST(PercentDecode, ReadsBackWhatWasEncoded) {
  const std::string bytes = "\x01 /%?\xFF\xC3\xA9";
  EXPECT_EQ(percent_decode(percent_encode(bytes, uri_component_bytes)), bytes);
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
}

// Every place in and around a block of sixteen, each kind of byte, and the bytes
// that only look like hits: 0x20 and above, and high bytes, which are no controls.
TEST(FindSpecial, FindsTheFirstByteOfItsSetWhereverItIs) {
  constexpr auto json_bytes = find_special<true, '"', '\\'>;
  constexpr auto markup_bytes = find_special<false, '<', '&'>;
  for (std::size_t size : {0, 1, 15, 16, 17, 31, 32, 33, 47}) {
    const std::string plain(size, 'a');
    EXPECT_EQ(json_bytes(plain, 0), size);
    std::string lookalikes = plain;
    for (std::size_t at = 0; at < size; ++at) lookalikes[at] = "\x20\x7F\x80\xFF\x9F>"[at % 6];
    EXPECT_EQ(json_bytes(lookalikes, 0), size) << size;
    EXPECT_EQ(markup_bytes(lookalikes, 0), size) << size;
    for (std::size_t at = 0; at < size; ++at) {
      for (char hit : {'"', '\\', '\0', '\x1F', '\n'}) {
        std::string text = plain;
        text[at] = hit;
        EXPECT_EQ(json_bytes(text, 0), at) << size << " " << at;
        EXPECT_EQ(json_bytes(text, at), at);
        EXPECT_EQ(json_bytes(text, at + 1), size);
        EXPECT_EQ(markup_bytes(text, 0), size);
      }
      std::string text = plain;
      text[at] = '&';
      if (at + 1 < size) text[at + 1] = '<';
      EXPECT_EQ(markup_bytes(text, 0), at);
      EXPECT_EQ(markup_bytes(text, at + 1), at + 1 < size ? at + 1 : size);
    }
  }
}

}  // namespace
