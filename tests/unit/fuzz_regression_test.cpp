// Replays every input kept under tests/fuzz/regression/<target>/ and the seed
// corpora under tests/fuzz/corpus/<target>/ through the fuzz targets' checks; a
// broken check aborts the test process.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fuzz/checks.hpp"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings and zero bytes as stored. An empty file inserts nothing, which
// sets the string stream's fail bit, yet str() still returns an empty string, so it is replayed as
// empty input.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(FuzzRegression, KeptInputsPassEveryCheck) {
  fs::path root = fs::path(ARKO_SOURCE_DIR) / "tests" / "fuzz";
  std::size_t replayed = 0;
  for (const auto& [target, check] : fuzz::all_checks()) {
    for (const char* kind : {"regression", "corpus"}) {
      fs::path folder = root / kind / target;
      // A target may lack either folder; iterating a missing one would throw.
      if (!fs::is_directory(folder)) continue;
      for (const auto& entry : fs::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().string());
        check(read_bytes(entry.path()));
        ++replayed;
      }
    }
  }
  // With a wrong root every folder would be skipped and the test would pass without replaying
  // anything.
  EXPECT_GT(replayed, 0u);
}

// The replay goes from targets to folders, so a folder left behind by a renamed target would be
// passed over silently. This test goes the other way, from folders to targets.
TEST(FuzzRegression, EveryKeptFolderNamesATarget) {
  fs::path root = fs::path(ARKO_SOURCE_DIR) / "tests" / "fuzz";
  for (const char* kind : {"regression", "corpus"})
    for (const auto& entry : fs::directory_iterator(root / kind)) {
      auto name = entry.path().filename().string();
      EXPECT_TRUE(std::ranges::any_of(fuzz::all_checks(),
                                      [&](const auto& check) { return check.first == name; }))
          << kind << "/" << name << " belongs to no target of targets.def";
    }
}

}  // namespace
