// The book page, the book PDF redirect, the PDF viewers and the page view through
// the real binary, against the scripted books server.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tests/support/fake_books_server.hpp"
#include "tests/support/raw_unix_client.hpp"
#include "tests/support/viewer_process.hpp"
#include "tests/support/viewer_with_books.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using support::RawResponse;
using support::RawUnixClient;
using support::ScriptedAnswer;

bool has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Scripted answers are queued before the request that consumes them. Afterwards calls() shows the
// method and params that the viewer sent to the books server.
class BookPages : public support::ViewerWithBooks {
 protected:
  static void expect_page(const RawResponse& response) {
    EXPECT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.header("content-type"), "text/html; charset=utf-8");
  }
  static void expect_text(const RawResponse& response, int status, std::string_view body) {
    EXPECT_EQ(response.status, status) << response.body;
    EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(response.body, body);
  }
};

// A viewer whose books server does not exist.
class WithoutBooksServer : public ::testing::Test {
 protected:
  // Nothing listens at the --socket path, so each call to the books server fails to connect. The
  // viewer's own socket is a different one, and waiting for it keeps the requests from arriving
  // before the server listens.
  void SetUp() override {
    viewer.start({"serve", "--socket", (viewer.home() / "nobody.sock").string()});
    ASSERT_TRUE(viewer.wait_for_socket()) << viewer.stderr_text();
  }
  support::ViewerProcess viewer;
};

TEST_F(BookPages, BookPageAsksForThePagesOfTheDecodedName) {
  books.push_answer(ScriptedAnswer::rpc_result(
      R"({"title": "Rust <Book>", "namespace": "coding", "libraryName": "Coding",
      "pages": [{"pageNumber": 0, "path": "ch 1/intro", "displayTitle": "Intro"}, {"path": "b"}]})"));
  auto response = get("/book/rust%20%26%20co%27s");
  expect_page(response);
  auto seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "books.getPages");
  // The address is decoded once before the call: rust%20%26%20co%27s becomes rust & co's.
  EXPECT_EQ(seen[0].second, json({{"name", "rust & co's"}}));
  const auto& page = response.body;
  EXPECT_TRUE(has(page, "<title>Rust &lt;Book&gt; — Arko Books</title>"));
  EXPECT_TRUE(has(page, "<a href=\"/library/coding\">Coding</a>"));
  EXPECT_TRUE(has(page, "2 pages  · Coding"));
  // The name is encoded again for the link and then escaped for HTML. URL encoding leaves the
  // apostrophe alone, so it appears as &#x27; and not as %27.
  EXPECT_TRUE(has(page, "href=\"/book/rust%20%26%20co&#x27;s/pdf/viewer\""));
  // The slash in the page path stays a separator while the space becomes %20.
  EXPECT_TRUE(has(page,
                  "href=\"/book/rust%20%26%20co&#x27;s/page/ch%201/intro\" "
                  "class=\"text-decoration-none\">Intro</a>"));
  EXPECT_TRUE(has(page, "<span class=\"badge bg-secondary\">2</span>"));
  // The name sits in a script string inside an HTML attribute, so its apostrophe is escaped twice:
  // first co\'s, then co\&#x27;s. Without the backslash, the browser would decode the entity and
  // the quote would end the string early.
  EXPECT_TRUE(has(page, "loadVersions(this, 'rust &amp; co\\&#x27;s', 'ch 1/intro')"));
  // The second scripted page has no displayTitle.
  EXPECT_TRUE(has(page, "Untitled"));
}

TEST_F(BookPages, BookPageFailuresAre404) {
  books.push_answer(ScriptedAnswer::rpc_error("gone"));
  expect_text(get("/book/x"), 404, R"(Book not found: RPC error: {"code":-1,"message":"gone"})");
  // The length of 8 matches "not json" exactly, so the HTTP answer is complete and only reading
  // its body as JSON can fail.
  books.push_answer(
      ScriptedAnswer::raw_bytes("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nnot json"));
  auto unreadable = get("/book/x");
  EXPECT_EQ(unreadable.status, 404);
  EXPECT_TRUE(unreadable.body.starts_with("Book not found: Parse response failed: "))
      << unreadable.body;
}

TEST_F(WithoutBooksServer, EveryPageDegradesOrAnswersItsErrorText) {
  auto book = support::get_once(viewer.socket_path().string(), "/book/x");
  EXPECT_EQ(book.status, 404);
  EXPECT_TRUE(book.body.starts_with("Book not found: Connection failed: ")) << book.body;

  auto page = support::get_once(viewer.socket_path().string(), "/book/x/page/intro");
  EXPECT_EQ(page.status, 404);
  EXPECT_TRUE(page.body.starts_with("Page not found: Connection failed: ")) << page.body;

  auto pdf = support::get_once(viewer.socket_path().string(), "/book/x/pdf");
  EXPECT_EQ(pdf.status, 500);
  EXPECT_TRUE(pdf.body.starts_with("PDF generation failed: Connection failed: ")) << pdf.body;

  // The PDF viewer page needs no answer to be shown: it falls back to the name in the address, and
  // without a namespace it has no library link.
  auto viewer_page = support::get_once(viewer.socket_path().string(), "/book/x/pdf/viewer");
  EXPECT_EQ(viewer_page.status, 200);
  EXPECT_TRUE(has(viewer_page.body, "<title>x — PDF — Arko Books</title>"));
  EXPECT_FALSE(has(viewer_page.body, "/library/"));
}

TEST_F(BookPages, BookPdfRedirectsToTheHash) {
  struct Case {
    ScriptedAnswer answer;
    int status;
    std::string location_or_body;
  };
  const Case cases[] = {
      {ScriptedAnswer::rpc_result(R"({"hash": "abc"})"), 307, "/pdf/abc"},
      {ScriptedAnswer::rpc_result(R"({"hash": ""})"), 307, "/pdf/"},
      {ScriptedAnswer::rpc_result(R"({"hash": 5})"), 500,
       "PDF generation failed: no hash returned"},
      {ScriptedAnswer::rpc_result("null"), 500, "PDF generation failed: no hash returned"},
      {ScriptedAnswer::rpc_result(R"({"hash": "a\u0001b"})"), 500, "failed to parse header value"},
      {ScriptedAnswer::rpc_error("gone"), 500,
       R"(PDF generation failed: RPC error: {"code":-1,"message":"gone"})"},
  };
  // All answers are queued first and used in order, so the requests below must go through the
  // cases in the same order.
  for (const auto& c : cases) books.push_answer(c.answer);
  for (const auto& c : cases) {
    auto response = get("/book/my%20book/pdf");
    EXPECT_EQ(response.status, c.status) << c.location_or_body;
    if (c.status == 307) {
      EXPECT_EQ(response.header("location"), c.location_or_body);
      EXPECT_EQ(response.body, "");
    } else {
      EXPECT_EQ(response.body, c.location_or_body);
    }
  }
  // The outcome of a case does not alter what was asked: each request sends the same decoded name.
  for (const auto& [method, params] : calls()) {
    EXPECT_EQ(method, "books.pdf");
    EXPECT_EQ(params, json({{"name", "my book"}}));
  }
}

TEST_F(BookPages, BookPdfViewerAsksTwiceAndFallsBackOnEach) {
  // The two answers differ on purpose. The title comes from the first, which has only a name to
  // offer, and the library link from the second; the namespace "ignored" and the title "x" must
  // not appear.
  books.push_answer(ScriptedAnswer::rpc_result(R"({"name": "From Name", "namespace": "ignored"})"));
  books.push_answer(ScriptedAnswer::rpc_result(R"({"title": "x", "namespace": "pelmora"})"));
  auto response = get("/book/b/pdf/viewer");
  expect_page(response);
  auto seen = calls();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& [method, params] : seen) {
    EXPECT_EQ(method, "books.getPages");
    EXPECT_EQ(params, json({{"name", "b"}}));
  }
  // Each of the two calls opens its own connection.
  EXPECT_EQ(books.connections_accepted(), 2u);
  EXPECT_TRUE(has(response.body, "<title>From Name — PDF — Arko Books</title>"));
  EXPECT_TRUE(has(response.body, "<a href=\"/library/pelmora\">pelmora</a>"));
  EXPECT_TRUE(has(response.body, "<iframe src=\"/book/b/pdf\""));

  // Two errors are queued because both calls are made even when the first fails. The page is still
  // a 200 and takes its title from the address.
  books.push_answer(ScriptedAnswer::rpc_error("gone"));
  books.push_answer(ScriptedAnswer::rpc_error("gone"));
  auto degraded = get("/book/b/pdf/viewer");
  expect_page(degraded);
  EXPECT_TRUE(has(degraded.body, "<title>b — PDF — Arko Books</title>"));
}

TEST_F(BookPages, PageViewAsksForTheDecodedPath) {
  books.push_answer(
      ScriptedAnswer::rpc_result(R"({"title": "Intro", "bookTitle": "Rust", "pageNumber": 4,
      "content": "# Heading {#top .wide}\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n<div class=\"mermaid\">graph TD; A-->B</div>\n",
      "nextPath": "chapter-2", "otherPages": [{"path": "ch/intro", "displayTitle": "Intro", "isCurrent": true}]})"));
  auto response = get("/book/rust/page/ch%2Fone/intro%20two");
  expect_page(response);
  auto seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "books.getPage");
  // Both the encoded slash and the plain one end up as "/" in the page path sent to the books
  // server.
  EXPECT_EQ(seen[0].second, json({{"book", "rust"}, {"page", "ch/one/intro two"}}));
  const auto& page = response.body;
  EXPECT_TRUE(has(page, "<title>Intro - Rust -\nArko Books</title>"));
  // The braces after the heading text become its id and class and are not shown.
  EXPECT_TRUE(has(page, "<h1 id=\"top\" class=\"wide\">Heading</h1>"));
  EXPECT_TRUE(has(page, "<table>"));
  // The diagram's HTML passes through unescaped, arrow included, as escaping would turn its > into
  // an entity.
  EXPECT_TRUE(has(page, "<div class=\"mermaid\">graph TD; A-->B</div>"));
  // Page numbers count from 0 in the answer and from 1 on the page, so 4 is shown as 5.
  EXPECT_TRUE(has(page, "<dd>5</dd>"));
  EXPECT_TRUE(has(page, "href=\"/book/rust/page/chapter-2\">Next"));
  // The link is built from the decoded path, so the %2F of the request comes back as a plain
  // slash.
  EXPECT_TRUE(has(page, "href=\"/book/rust/page/ch/one/intro%20two/pdf/viewer\""));
  // The answer has a nextPath but no previous one, so only the Next link is there.
  EXPECT_FALSE(has(page, "Prev</a>"));
}

TEST_F(BookPages, PageViewErrorIs404) {
  books.push_answer(ScriptedAnswer::rpc_error("gone"));
  expect_text(get("/book/rust/page/intro"), 404,
              R"(Page not found: RPC error: {"code":-1,"message":"gone"})");
}

TEST_F(BookPages, PagePdfAddressesByTheirSuffix) {
  auto viewer_page = get("/book/rust/page/part_one/getting_started/pdf/viewer");
  expect_page(viewer_page);
  // This page is made from the address alone: the last segment, getting_started, gives the title
  // with its underscore turned into a space. No call is made.
  EXPECT_TRUE(books.requests().empty());
  EXPECT_TRUE(has(viewer_page.body, "<title>getting started — PDF — Arko Books</title>"));
  // The frame loads the PDF of the whole book, not of the page.
  EXPECT_TRUE(has(viewer_page.body, "<iframe src=\"/book/rust/pdf\""));
  EXPECT_TRUE(
      has(viewer_page.body, "href=\"/book/rust/page/part_one/getting_started\" title=\"Back\""));

  books.push_answer(ScriptedAnswer::rpc_result(R"({"hash": "h1"})"));
  auto pdf = get("/book/rust/page/chapter/pdf");
  EXPECT_EQ(pdf.status, 307);
  EXPECT_EQ(pdf.header("location"), "/pdf/h1");
  auto seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "books.pdf");
  // Only the book is named in the call; the page "chapter" from the address is not sent.
  EXPECT_EQ(seen[0].second, json({{"name", "rust"}}));

  // Neither suffix: page views of those paths.
  for (std::string_view path : {"pdf/viewer", "notes.pdf", "chapter/PDF"}) {
    books.push_answer(ScriptedAnswer::rpc_result(R"({"title": "T"})"));
    expect_page(get("/book/rust/page/" + std::string(path)));
    // The newest call is the one made by this round's request.
    EXPECT_EQ(calls().back().second, json({{"book", "rust"}, {"page", path}})) << path;
  }
}

}  // namespace
