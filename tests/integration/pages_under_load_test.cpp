// Every page answers the same bytes whatever else the viewer renders at the same
// time: each is asked for by many clients at once and compared with its answer alone.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_books_server.hpp"
#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_with_books.hpp"

namespace {

using support::ScriptedAnswer;

struct PageCase {
  const char* name;
  const char* target;
  const char* result;  // the books server's answer to every call of the page
};

// Markdown with every extension, emphasis beside the strike marks, a heading with
// attributes in a quote and in a list; long enough that renders overlap.
std::string markdown_page_result() {
  std::string part =
      "# Part {#p .wide}\n\n| a | b |\n|---|---|\n| ~~1~~ | *2*~~3~~ |\n\n"
      "~~struck~~ and ~one~ **bold**~~x~~_y_\n\n- [ ] open ~~no~~\n- [x] done\n\n"
      "> ## Quoted {#q}\n> ~~q~~\n\n```\ncode ~~not~~\n```\n\n<div class=\"mermaid\">graph TD; "
      "A-->B</div>\n\n";
  std::string content;
  for (int i = 0; i < 60; ++i) content += part;
  return R"({"title": "Intro", "bookTitle": "Rust", "pageNumber": 4, "content": )" +
         nlohmann::json(content).dump() +
         R"(, "nextPath": "two", "otherPages": [{"path": "one", "displayTitle": "One",
         "isCurrent": true}, {"path": "two", "displayTitle": "Two"}]})";
}

class PagesUnderLoad : public support::ViewerWithBooks {};

TEST_F(PagesUnderLoad, EveryAnswerEqualsThePageAlone) {
  const std::string markdown_result = markdown_page_result();
  const PageCase pages[] = {
      {"home", "/", R"({"libraries": [{"name": "coding", "displayName": "Coding",
       "bookCount": 3}, {"name": "a&b", "displayName": "<A & B>", "bookCount": 4}]})"},
      {"library", "/library/coding", R"({"displayName": "Coding", "books": [{"name": "rust",
       "title": "Rust ~~old~~", "keywords": ["lang"], "pageCount": 12}]})"},
      {"book", "/book/rust", R"({"title": "Rust", "namespace": "coding", "libraryName":
       "Coding", "pages": [{"pageNumber": 0, "path": "ch 1/intro", "displayTitle": "Intro"},
       {"path": "b"}]})"},
      {"markdown page view", "/book/rust/page/one", markdown_result.c_str()},
      {"search", "/search?q=why&topics=Tech", R"({"results": [{"topic": "Tech", "book": "rust",
       "page": "one", "namespace": "coding", "relevance": 87, "lineNumber": 3, "question":
       "~~why~~", "answer": "**because**"}]})"},
      {"pdf viewer", "/book/rust/pdf/viewer", R"({"name": "Rust", "namespace": "coding"})"},
  };
  constexpr int clients = 16;
  constexpr int requests_each = 20;
  const std::string socket = viewer.socket_path().string();

  for (const auto& page : pages) {
    books.set_default_answer(ScriptedAnswer::rpc_result(page.result));
    const auto alone = get(page.target);
    ASSERT_EQ(alone.status, 200) << page.name << ": " << alone.body;

    std::atomic<int> differing = 0;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&] {
        for (int i = 0; i < requests_each; ++i) {
          auto response = support::get_once(socket, page.target, std::chrono::seconds(30));
          if (response.status != alone.status || response.body != alone.body) ++differing;
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(differing.load(), 0) << page.name << ": of " << clients * requests_each;
  }
}

}  // namespace
