// The head of every page's answer, as the real binary writes it: the same few
// headers for each page, whatever the page, and nothing else.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fake_books_server.hpp"
#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_with_books.hpp"

namespace {

using support::ScriptedAnswer;

struct PageTarget {
  const char* name;
  const char* target;
  const char* result;  // the books server's answer to every call of the page
};

// The header lines of a head, the status line left out.
std::vector<std::string> header_lines(const std::string& head) {
  std::vector<std::string> lines;
  std::istringstream in(head);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class PageHeaders : public support::ViewerWithBooks {};

TEST_F(PageHeaders, EveryPageAnswersWithTheSameHeadersOnly) {
  const PageTarget pages[] = {
      {"home", "/", R"({"libraries": [{"name": "coding", "bookCount": 1}]})"},
      {"library", "/library/coding", R"({"displayName": "Coding", "books": []})"},
      {"book", "/book/rust", R"({"title": "Rust", "pages": [{"path": "a"}]})"},
      {"page view", "/book/rust/page/a", R"({"title": "A", "content": "# A\n\n~~b~~\n"})"},
      {"search", "/search?q=why", R"({"results": [{"topic": "Tech", "book": "b"}]})"},
      {"book pdf viewer", "/book/rust/pdf/viewer", R"({"title": "Rust"})"},
      {"page pdf viewer", "/book/rust/page/a/pdf/viewer", R"({"title": "Rust"})"},
      {"docs", "/docs", "{}"},
      {"import", "/import", "{}"},
      {"markdown to pdf", "/pdf/convert", "{}"},
  };
  const std::regex date(
      R"(date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT)");
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    books.set_default_answer(ScriptedAnswer::rpc_result(page.result));
    auto response = get(page.target);
    EXPECT_EQ(response.head.substr(0, response.head.find('\r')), "HTTP/1.1 200 OK");
    auto lines = header_lines(response.head);
    ASSERT_EQ(lines.size(), 6u) << response.head;
    EXPECT_EQ(lines[0], "content-type: text/html; charset=utf-8");
    EXPECT_EQ(lines[1], "access-control-allow-origin: *");
    EXPECT_EQ(lines[2],
              "vary: origin, access-control-request-method, access-control-request-headers");
    EXPECT_EQ(lines[3], "content-length: " + std::to_string(response.body.size()));
    EXPECT_EQ(lines[4], "connection: close");  // the client asked for it
    EXPECT_TRUE(std::regex_match(lines[5], date)) << lines[5];
  }
}

}  // namespace
