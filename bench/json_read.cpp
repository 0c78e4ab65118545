// Times the reading of the JSON texts the viewer reads, from bodies kept as the
// exchange keeps them (with room to spare behind the text): the books server's
// answers of the home, search and page view pages and of a search of 8,000 results,
// a supervisor answer read to its result, and the description of a refused text.
// Each line gives the best of ROUNDS rounds, in microseconds per read and MB/s.
//
//   bench_json_read [ROUNDS]    ROUNDS rounds (5)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/json/document.hpp"
#include "core/json/json_writer.hpp"
#include "core/openrpc/json_rpc.hpp"

namespace {

using nlohmann::json;

// A body as the exchange keeps it.
std::string body_of(const std::string& text) {
  std::string body;
  // The room must be reserved before the text is assigned: the assignment keeps the larger buffer,
  // so capacity() later covers the text plus read_padding and Document::read can parse it in place
  // instead of having simdjson copy it first.
  body.reserve(text.size() + arko::json::read_padding);
  body = text;
  return body;
}

std::string home_answer() {
  json libraries = json::array();
  for (int i = 0; i < 6; ++i)
    libraries.push_back({{"name", "library_" + std::to_string(i)},
                         {"displayName", "Library " + std::to_string(i)},
                         {"description", "Books about subject " + std::to_string(i) + "."},
                         {"bookCount", 10 + i}});
  return json{{"id", 1}, {"jsonrpc", "2.0"}, {"result", {{"libraries", libraries}}}}.dump();
}

// Size follows n, while the filter values repeat: result 7 gets topic-1, library_1 and relevance
// 7.
std::string search_answer(std::size_t n) {
  json results = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    auto id = std::to_string(i);
    results.push_back({{"topic", "topic-" + std::to_string(i % 6)},
                       {"book", "book_" + id},
                       {"namespace", "library_" + std::to_string(i % 3)},
                       {"page", "chapter-" + id + ".md"},
                       {"title", "Chapter " + id},
                       {"relevance", i % 100},
                       {"question", "What does chapter " + id + " say about the subject?"},
                       {"answer", "It says what chapter " + id + " says, at some length."},
                       {"pageNumber", i},
                       {"lineNumber", i % 500}});
  }
  return json{{"id", 1}, {"jsonrpc", "2.0"}, {"result", {{"results", results}}}}.dump();
}

std::string page_answer() {
  std::string markdown;
  // The size is tested before each section is added, so the markdown ends with the first section
  // that reaches 50,000 bytes. Its quotes, tabs and line breaks become escapes in the dumped JSON,
  // which the reader has to undo.
  for (int i = 0; markdown.size() < 50000; ++i)
    markdown += "## Section " + std::to_string(i) +
                "\n\nA paragraph with *emphasis*, `code` and a [link](other.md), "
                "\"quoted\" and\ttabbed.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
  json pages = json::array();
  for (int i = 0; i < 30; ++i)
    pages.push_back({{"path", "p" + std::to_string(i) + ".md"},
                     {"displayTitle", "Page " + std::to_string(i)},
                     {"isCurrent", i == 3}});
  return json{{"id", 1},
              {"jsonrpc", "2.0"},
              {"result", {{"content", markdown}, {"title", "A page"}, {"otherPages", pages}}}}
      .dump();
}

std::string supervisor_answer() {
  return R"({"jsonrpc":"2.0","result":{"name":"arko_books_viewer","state":"running","pid":42,)"
         R"("exit_code":null,"restarts":2,"error":null},"id":7})";
}

// Each round is timed as a whole and divided by its reads, so a round of 20,000 reads taking 0.2 s
// counts as 10 us per read. The smallest mean wins, which leaves out rounds slowed by other work.
// Both counts must be above zero.
double best_seconds(int rounds, int reads, const std::function<void()>& read) {
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reads; ++i) read();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count() / reads);
  }
  return best;
}

void report(const char* name, std::size_t bytes, double seconds) {
  // MB means a million bytes: 50,000 bytes in 25 us print as 25.00 and 2000.
  std::printf("%-12s %9zu %10.2f %9.0f\n", name, bytes, seconds * 1e6, bytes / seconds / 1e6);
}

void time_reads(const char* name, const std::string& text, int rounds, int reads) {
  std::string body = body_of(text);
  std::size_t nodes = 0;
  double seconds = best_seconds(rounds, reads, [&] {
    auto document = arko::json::Document::read(body, body.capacity());
    if (!document) std::abort();
    // Counting object roots uses each parsed document, and the check after the timing stops the
    // program if no root was an object.
    nodes += document->root().is_object();
  });
  if (nodes == 0) std::abort();
  report(name, body.size(), seconds);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: %s [ROUNDS]\n", argv[0]);
    return 2;
  }
  std::printf("%-12s %9s %10s %9s\n", "text", "bytes", "us/read", "MB/s");
  time_reads("home", home_answer(), rounds, 20000);
  time_reads("search", search_answer(20), rounds, 5000);
  time_reads("page view", page_answer(), rounds, 1000);
  // This text is far past the 64 KiB up to which the thread's parser is kept, so the parser is
  // dropped after each read and the time includes taking its room again.
  time_reads("search 8000", search_answer(8000), rounds, 5);

  std::string envelope = body_of(supervisor_answer());
  double seconds = best_seconds(rounds, 20000, [&] {
    if (!arko::openrpc::read_result(envelope, envelope.capacity())) std::abort();
  });
  report("supervisor", envelope.size(), seconds);

  std::string refused = page_answer();
  // Without its last closing brace the text is broken only at its very end, so each read goes
  // through all of it, fails in simdjson, and goes through it again in check_syntax for the
  // description.
  refused.pop_back();
  seconds = best_seconds(rounds, 200, [&] {
    // Here a successful read is the failure.
    if (arko::json::Document::read(refused)) std::abort();
  });
  report("refused", refused.size(), seconds);
}
