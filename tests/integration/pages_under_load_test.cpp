// Every page answers the same bytes whatever else the viewer renders at the same
// time: each is asked for by many clients at once and compared with its answer alone.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/fake_books_server.hpp"
#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_process.hpp"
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
std::string markdown_page_result(std::string_view marker = "") {
  std::string part =
      "# Part {#p .wide}\n\n| a | b |\n|---|---|\n| ~~1~~ | *2*~~3~~ |\n\n"
      "~~struck~~ and ~one~ **bold**~~x~~_y_\n\n- [ ] open ~~no~~\n- [x] done\n\n"
      "> ## Quoted {#q}\n> ~~q~~\n\n```\ncode ~~not~~\n```\n\n<div class=\"mermaid\">graph TD; "
      "A-->B</div>\n\n";
  std::string content;
  for (int i = 0; i < 60; ++i) content += part;
  content += marker;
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

// A rendered text is kept, so the page views above render once: here every request
// carries a text of its own, rendered cold by many at once, and compared with the
// same text rendered alone by another viewer.
TEST_F(PagesUnderLoad, ColdMarkdownRendersAtOnceEqualThoseAlone) {
  constexpr int clients = 16;
  constexpr int requests_each = 10;
  constexpr int texts = clients * requests_each;
  auto marker = [](int i) { return "marker-" + std::to_string(i) + "-end"; };
  auto push_all = [&](support::FakeBooksServer& server) {
    for (int i = 0; i < texts; ++i)
      server.push_answer(ScriptedAnswer::rpc_result(markdown_page_result(marker(i))));
  };
  auto marker_of = [](const std::string& body) {
    auto at = body.find("marker-");
    if (at == std::string::npos) return -1;
    return std::stoi(body.substr(at + 7));
  };

  support::ViewerProcess alone_viewer;
  support::FakeBooksServer alone_books{alone_viewer.home() / "books.sock"};
  alone_viewer.start({"serve", "--socket", alone_books.socket_path().string()});
  ASSERT_TRUE(alone_viewer.wait_for_socket()) << alone_viewer.stderr_text();
  push_all(alone_books);
  std::vector<std::string> alone(texts);
  for (int i = 0; i < texts; ++i) {
    auto response = support::get_once(alone_viewer.socket_path().string(), "/book/b/page/p");
    ASSERT_EQ(marker_of(response.body), i);
    alone[i] = response.body;
  }

  push_all(books);
  std::atomic<int> differing = 0;
  std::vector<std::thread> threads;
  const std::string socket = viewer.socket_path().string();
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      for (int i = 0; i < requests_each; ++i) {
        auto response = support::get_once(socket, "/book/b/page/p", std::chrono::seconds(30));
        int which = marker_of(response.body);
        if (which < 0 || which >= texts || response.body != alone[which]) ++differing;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(differing.load(), 0) << "of " << texts;
}

}  // namespace
