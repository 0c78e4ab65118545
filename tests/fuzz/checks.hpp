#pragma once
// What each fuzz target checks for one input: the libFuzzer entry points call these,
// and the unit tests replay the kept inputs under tests/fuzz/regression/ through them.
// A broken property ends the process (abort), as a sanitizer finding does.

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz {

// Route matching of a request target and percent-decoding of its parameters.
void check_route_matching(std::string_view input);
// JSON reading: a value read back from its compact writing is the same value.
void check_json_reader(std::string_view input);
// The ARKO_LOG filter parser.
void check_log_filter(std::string_view input);
// Markdown rendering.
void check_markdown(std::string_view input);
// The query string of the search and library pages.
void check_query_string(std::string_view input);
// A supervisor's answer body read as a JSON-RPC response, and its result read as a
// status record and shown.
void check_supervisor_answer(std::string_view input);
// The server's request reader against a reference framing, however the bytes arrive.
void check_request_reader(std::string_view input);
// The exchange's response reader against a reference framing, however the bytes arrive.
void check_response_reader(std::string_view input);

// Every check by its target name (the folder name of its corpus and regressions).
const std::vector<std::pair<std::string_view, std::function<void(std::string_view)>>>& all_checks();

}  // namespace fuzz
