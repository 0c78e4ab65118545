// Times the build of the pages whose size follows the books server's answer (view
// record and rendering, no socket), for N and 4N entries with distinct values, and
// prints the ratio of the two times: near 4 for a build linear in the answer, near 16
// for a quadratic one.
//
//   bench_page_build [N [ROUNDS]]    N entries (8000), best of ROUNDS builds (3)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "src/handlers/pages/book_page.hpp"
#include "src/handlers/pages/home_page.hpp"
#include "src/handlers/pages/library_page.hpp"
#include "src/handlers/pages/search_page.hpp"

namespace {

using nlohmann::json;
using viewer::BooksRpcResult;

// Every answer names its own topic, book and namespace, so each filter list holds
// one item per answer.
json search_answer(std::size_t n) {
  json results = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    auto id = std::to_string(i);
    results.push_back({{"topic", "topic-" + id},
                       {"book", "book_" + id},
                       {"namespace", "library_" + id},
                       {"page", "chapter-" + id + ".md"},
                       {"title", "Chapter " + id},
                       {"relevance", i % 100},
                       {"question", "What does chapter " + id + " say?"},
                       {"answer", "It says what chapter " + id + " says."},
                       {"pageNumber", i},
                       {"lineNumber", i % 500}});
  }
  return {{"results", std::move(results)}};
}

json library_answer(std::size_t n) {
  json books = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    auto id = std::to_string(i);
    books.push_back({{"name", "book_" + id},
                     {"title", "Book " + id},
                     {"keywords", {"keyword-" + id, "shared"}},
                     {"pageCount", i % 300}});
  }
  return {{"displayName", "Bench library"}, {"books", std::move(books)}};
}

json book_answer(std::size_t n) {
  json pages = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    auto id = std::to_string(i);
    pages.push_back({{"pageNumber", i}, {"path", "part/page-" + id + ".md"}, {"title", "Page " + id}});
  }
  return {{"title", "Bench book"}, {"namespace", "bench"}, {"pages", std::move(pages)}};
}

json home_answer(std::size_t n) {
  json libraries = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    auto id = std::to_string(i);
    libraries.push_back({{"name", "library_" + id}, {"displayName", "Library " + id}, {"bookCount", i}});
  }
  return {{"libraries", std::move(libraries)}};
}

// One page build from the parsed answer to the rendered bytes; returns the page's size.
using PageBuild = std::function<std::size_t(const json&)>;

std::size_t rendered_size(const std::expected<std::string, std::string>& page) {
  if (!page) {
    std::fprintf(stderr, "render failed: %s\n", page.error().c_str());
    std::exit(1);
  }
  return page->size();
}

std::size_t build_search(const json& answer) {
  BooksRpcResult result = answer;
  viewer::SearchQuery query{"what", "library_3", "book_5", "topic-1,topic-2"};
  return rendered_size(
      viewer::render_search_page(viewer::build_search_page_view(query, &result)));
}

std::size_t build_library(const json& answers) {
  std::size_t n = answers["results"].size();
  BooksRpcResult library = library_answer(n);
  BooksRpcResult found = answers;
  viewer::LibraryQuery query{"what", "", "book_5", "topic-1"};
  auto view = viewer::build_library_view("bench", query, library);
  viewer::add_library_answers(view, found);
  return rendered_size(viewer::render_library_page(view));
}

std::size_t build_book(const json& answer) {
  return rendered_size(viewer::render_book_page(viewer::build_book_page_view(answer, "bench")));
}

std::size_t build_home(const json& answer) {
  return rendered_size(viewer::render_home_page(viewer::build_home_view(answer)));
}

// The best of `rounds` builds, in seconds.
double best_time(const PageBuild& build, const json& answer, int rounds) {
  double best = 0;
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    std::size_t size = build(answer);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (size == 0) std::exit(1);
    if (round == 0 || took.count() < best) best = took.count();
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 8000;
  int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (n == 0) {
    std::fprintf(stderr, "usage: %s [N [ROUNDS]]\n", argv[0]);
    return 2;
  }
  struct Page {
    const char* name;
    json (*answer)(std::size_t);
    PageBuild build;
  };
  // The library page builds its book list from an answer of the same size.
  const Page pages[] = {
      {"search", search_answer, build_search},
      {"library", search_answer, build_library},
      {"book", book_answer, build_book},
      {"home", home_answer, build_home},
  };
  std::printf("%-8s %8s %10s %8s %10s %6s\n", "page", "n", "seconds", "4n", "seconds", "ratio");
  for (const auto& page : pages) {
    double small = best_time(page.build, page.answer(n), rounds);
    double large = best_time(page.build, page.answer(4 * n), rounds);
    std::printf("%-8s %8zu %10.4f %8zu %10.4f %6.2f\n", page.name, n, small, 4 * n, large,
                large / small);
    std::fflush(stdout);
  }
  return 0;
}
