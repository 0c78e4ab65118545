// Times a cold page view (the answer read, its markdown rendered, the page written)
// against cmark-gfm alone parsing and rendering the same text with the same
// extensions. Every iteration gives both a text not seen before, so that nothing of
// an earlier iteration is kept.
//
//   bench_markdown_render FILE [ITERATIONS]    FILE: the markdown (bench/run writes one)

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/json/document.hpp"
#include "src/handlers/pages/page_view.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::string cmark_alone(const std::string& text) {
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE);
  for (const char* name : {"table", "strikethrough", "tasklist"})
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
  cmark_parser_feed(parser, text.data(), text.size());
  cmark_node* document = cmark_parser_finish(parser);
  char* html =
      cmark_render_html(document, CMARK_OPT_UNSAFE, cmark_parser_get_syntax_extensions(parser));
  std::string out(html);
  std::free(html);
  cmark_node_free(document);
  cmark_parser_free(parser);
  return out;
}

std::string cold_page_view(const std::string& answer) {
  auto document = arko::json::Document::read(answer);
  if (!document) std::exit(1);
  auto view = viewer::build_page_view(document->root(), "bench", "part/chapter-5.md");
  auto page = viewer::render_page_view(view);
  if (!page) std::exit(1);
  return std::move(*page);
}

// The median of `iterations` timings of `run` over texts made by `text_of`.
template <typename Run, typename TextOf>
double median_seconds(int iterations, const Run& run, const TextOf& text_of) {
  std::vector<double> times;
  std::size_t bytes = 0;
  for (int i = 0; i < iterations; ++i) {
    std::string input = text_of(i);
    auto start = Clock::now();
    bytes += run(input).size();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (bytes == 0) std::exit(1);
  std::nth_element(times.begin(), times.begin() + iterations / 2, times.end());
  return times[iterations / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [ITERATIONS]\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string markdown{std::istreambuf_iterator<char>(file), {}};
  const int iterations = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  cmark_gfm_core_extensions_ensure_registered();

  auto text_of = [&](int i) { return markdown + "\n<!-- " + std::to_string(i) + " -->\n"; };
  auto answer_of = [&](int i) {
    return nlohmann::json{{"title", "Bench guide"},
                          {"bookTitle", "Bench book"},
                          {"content", text_of(i)},
                          {"pageNumber", 5}}
        .dump();
  };
  // Both ways first once, so that neither pays for the first use of the library.
  cmark_alone(text_of(-1));
  cold_page_view(answer_of(-1));

  double alone = median_seconds(iterations, cmark_alone, text_of);
  double page = median_seconds(iterations, cold_page_view, answer_of);
  std::printf("%zu %.6f %.6f %.3f\n", markdown.size(), alone, page, page / alone);
}
