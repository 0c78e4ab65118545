#pragma once
// What each fuzz target checks for one input: the libFuzzer entry points call these,
// and the unit tests replay the kept inputs under tests/fuzz/regression/ through them.
// A broken property ends the process (abort), as a sanitizer finding does.

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

#define FUZZ_TARGET(name) void check_##name(std::string_view input);
#include "tests/fuzz/targets.def"
#undef FUZZ_TARGET

// Every check by its target name (the folder name of its corpus and regressions).
const std::vector<std::pair<std::string_view, std::function<void(std::string_view)>>>& all_checks();

}  // namespace fuzz
