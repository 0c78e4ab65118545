#pragma once
// A broken property ends the fuzz target's process (abort), as a sanitizer finding does.

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void broken(const char* property) {
  std::fprintf(stderr, "fuzz check failed: %s\n", property);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_REQUIRE(condition)                   \
  do {                                            \
    if (!(condition)) ::fuzz::broken(#condition); \
  } while (0)
