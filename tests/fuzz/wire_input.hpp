#pragma once
// What the two HTTP reader checks share: the input as a source of choices, the
// alphabets of generated messages, mutations, and the ways the bytes may arrive.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/require.hpp"

namespace fuzz {

// Takes bytes from the front of the input; zeros once it is used up.
class Bytes {
 public:
  explicit Bytes(std::string_view input) : input_(input) {}
  unsigned char next() {
    if (input_.empty()) return 0;
    auto byte = static_cast<unsigned char>(input_.front());
    input_.remove_prefix(1);
    return byte;
  }
  std::size_t below(std::size_t bound) { return bound ? next() % bound : 0; }
  std::string text(std::size_t length, std::string_view alphabet) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += alphabet[below(alphabet.size())];
    return out;
  }

 private:
  std::string_view input_;
};

inline constexpr std::string_view token_chars =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'*+-.^_`|~";
inline constexpr std::string_view value_chars = "abc xyz/;=,\"\t0123456789";
inline constexpr std::string_view body_chars = "ab\r\n0;:\x00\xff";

// One to four byte edits (replace, insert, erase) when the input says so; whether it did.
inline bool maybe_mutate(Bytes& in, std::string& bytes) {
  if (!in.below(2) || bytes.empty()) return false;
  for (std::size_t edits = 1 + in.below(4); edits > 0 && !bytes.empty(); --edits) {
    std::size_t at = (in.next() << 8 | in.next()) % bytes.size();
    switch (in.below(3)) {
      case 0:
        bytes[at] = static_cast<char>(in.next());
        break;
      case 1:
        bytes.insert(at, 1, static_cast<char>(in.next()));
        break;
      default:
        bytes.erase(at, 1);
        break;
    }
  }
  return true;
}

// Where the bytes are split into arrivals: at random points, and (for a short
// message) one byte at a time.
struct Arrivals {
  std::vector<std::size_t> random, every_byte;
};

inline Arrivals arrivals(Bytes& in, std::string_view bytes) {
  Arrivals out;
  for (std::size_t at = 0; !bytes.empty() && out.random.size() < 64;) {
    unsigned char step = in.next();
    if (step == 0) break;
    at += step % 97 + 1;
    if (at >= bytes.size()) break;
    out.random.push_back(at);
  }
  if (bytes.size() <= 2048)
    for (std::size_t at = 1; at < bytes.size(); ++at) out.every_byte.push_back(at);
  return out;
}

// Hands the bytes out in the pieces the split points make, as a socket would.
class Feed {
 public:
  Feed(std::string_view bytes, const std::vector<std::size_t>& splits)
      : bytes_(bytes), splits_(splits) {}
  bool exhausted() const { return arrived_ == bytes_.size(); }
  // Appends the next piece to `pending`.
  void next_piece(std::string& pending) {
    while (next_ < splits_.size() && splits_[next_] <= arrived_) ++next_;
    std::size_t until = next_ < splits_.size() ? splits_[next_] : bytes_.size();
    pending.append(bytes_.substr(arrived_, until - arrived_));
    arrived_ = until;
  }

 private:
  std::string_view bytes_;
  const std::vector<std::size_t>& splits_;
  std::size_t arrived_ = 0, next_ = 0;
};

// Unless the two outcomes are the same, both (as `describe` tells them) and the
// bytes go to standard error and the check fails.
template <class Outcome>
void require_same(const Outcome& seen, const Outcome& wanted, std::string_view bytes,
                  const char* property) {
  if (seen == wanted) return;
  std::fprintf(stderr, "bytes:\n%.*s\n-- seen:\n%s-- wanted:\n%s", static_cast<int>(bytes.size()),
               bytes.data(), describe(seen).c_str(), describe(wanted).c_str());
  broken(property);
}

}  // namespace fuzz
