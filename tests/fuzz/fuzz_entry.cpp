// libFuzzer entry point; FUZZ_CHECK names the check of tests/fuzz/checks.hpp.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
