// Times the build of the pages whose size follows the books server's answer, without
// a socket: the view record alone ("view") and with its rendering ("page"), for N and
// 4N entries with distinct values. The last two columns divide the 4N time by the N
// time: near 4 for a build linear in the answer, near 16 for a quadratic one.
//
//   bench_page_build [N [ROUNDS [PAGE]]]    N entries (8000), best of ROUNDS builds (3),
//                                           all pages or only PAGE
//   bench_page_build N ROUNDS PAGE once     only the N build of PAGE, for perf stat

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/json/document.hpp"
#include "core/json/json_writer.hpp"
#include "src/handlers/pages/book_page.hpp"
#include "src/handlers/pages/home_page.hpp"
#include "src/handlers/pages/library_page.hpp"
#include "src/handlers/pages/search_page.hpp"

namespace {

using nlohmann::json;
using viewer::BooksRpcResult;

// An answer as the pages get it: its text read once.
arko::json::Document read(const json& value) {
  return *arko::json::Document::read(arko::json::write_compact(value));
}

BooksRpcResult answer_of(const json& result) {
  auto reply = read(result);
  arko::json::Node node = reply.root();
  return viewer::BooksAnswer{std::move(reply), node};
}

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
    pages.push_back(
        {{"pageNumber", i}, {"path", "part/page-" + id + ".md"}, {"title", "Page " + id}});
  }
  return {{"title", "Bench book"}, {"namespace", "bench"}, {"pages", std::move(pages)}};
}

json home_answer(std::size_t n) {
  json libraries = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    auto id = std::to_string(i);
    libraries.push_back(
        {{"name", "library_" + id}, {"displayName", "Library " + id}, {"bookCount", i}});
  }
  return {{"libraries", std::move(libraries)}};
}

// Seconds of one build: the view record alone, and the view with its rendering.
struct Times {
  double view = 0;
  double page = 0;
};

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

template <typename MakeView, typename Render>
Times timed(const MakeView& make_view, const Render& render) {
  auto start = Clock::now();
  auto view = make_view();
  auto built = Clock::now();
  auto page = render(view);
  auto done = Clock::now();
  if (!page || page->empty()) {
    std::fprintf(stderr, "render failed: %s\n", page ? "empty page" : page.error().c_str());
    std::exit(1);
  }
  return {seconds(built - start), seconds(done - start)};
}

// The best of `rounds` builds, each figure on its own.
Times best_of(int rounds, const std::function<Times()>& build) {
  Times best = build();
  for (int round = 1; round < rounds; ++round) {
    Times next = build();
    best.view = std::min(best.view, next.view);
    best.page = std::min(best.page, next.page);
  }
  return best;
}

// Each page's answers are made before the clock starts.
Times search_page(std::size_t n, int rounds) {
  const BooksRpcResult result = answer_of(search_answer(n));
  const viewer::SearchQuery query{"what", "library_3", "book_5", "topic-1,topic-2"};
  return best_of(rounds, [&] {
    return timed([&] { return viewer::build_search_page_view(query, &result); },
                 viewer::render_search_page);
  });
}

// A library of n books, asked a question with n answers.
Times library_page(std::size_t n, int rounds) {
  const BooksRpcResult library = answer_of(library_answer(n));
  const BooksRpcResult found = answer_of(search_answer(n));
  const viewer::LibraryQuery query{"what", "", "book_5", "topic-1"};
  return best_of(rounds, [&] {
    return timed(
        [&] {
          auto view = viewer::build_library_view("bench", query, library);
          viewer::add_library_answers(view, found);
          return view;
        },
        viewer::render_library_page);
  });
}

Times book_page(std::size_t n, int rounds) {
  const auto answer = read(book_answer(n));
  return best_of(rounds, [&] {
    return timed([&] { return viewer::build_book_page_view(answer.root(), "bench"); },
                 viewer::render_book_page);
  });
}

Times home_page(std::size_t n, int rounds) {
  const auto answer = read(home_answer(n));
  return best_of(rounds, [&] {
    return timed([&] { return viewer::build_home_view(answer.root()); }, viewer::render_home_page);
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 8000;
  int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::string_view only = argc > 3 ? argv[3] : "";
  bool once = argc > 4 && std::string_view(argv[4]) == "once";
  if (n == 0) {
    std::fprintf(stderr, "usage: %s [N [ROUNDS [PAGE [once]]]]\n", argv[0]);
    return 2;
  }
  struct Page {
    const char* name;
    Times (*build)(std::size_t, int);
  };
  const Page pages[] = {
      {"search", search_page},
      {"library", library_page},
      {"book", book_page},
      {"home", home_page},
  };
  std::printf("%-8s %8s %8s %8s %8s %8s %8s %6s %6s\n", "page", "n", "view s", "page s", "4n",
              "view s", "page s", "view/", "page/");
  for (const auto& page : pages) {
    if (!only.empty() && only != page.name) continue;
    Times small = page.build(n, rounds);
    if (once) {
      std::printf("%-8s %8zu %8.4f %8.4f\n", page.name, n, small.view, small.page);
      continue;
    }
    Times large = page.build(4 * n, rounds);
    std::printf("%-8s %8zu %8.4f %8.4f %8zu %8.4f %8.4f %6.2f %6.2f\n", page.name, n, small.view,
                small.page, 4 * n, large.view, large.page, large.view / small.view,
                large.page / small.page);
    std::fflush(stdout);
  }
  return 0;
}
