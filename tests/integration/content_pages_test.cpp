// The home, search and library pages through the real binary, against the scripted
// books server: the calls they make, their statuses, texts and links.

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

// Requests rendered pages from a running viewer and checks the HTML together with the calls that
// reached the scripted books server. A typical test queues answers with push_answer, fetches a
// page with get, then reads back calls() as pairs of method and params. Answers are used in the
// order they were queued, so a page that makes two calls needs two answers in call order. Tests
// for refused or empty questions queue nothing and check that requests() stayed empty. Expected
// fragments are matched as exact substrings, so they must carry the same escaping, quotes and
// spacing as the page.
bool has(const std::string& page, std::string_view text) {
  return page.find(text) != std::string::npos;
}

class ContentPages : public support::ViewerWithBooks {
 protected:
  // Degraded pages go through this check too: a failing books server must still give a 200 HTML
  // page. The checks are non-fatal, so the caller's own checks still run after a mismatch.
  void expect_page(const RawResponse& response) {
    EXPECT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.header("content-type"), "text/html; charset=utf-8");
  }
};

TEST_F(ContentPages, HomeListsTheLibrariesItIsGiven) {
  // The second library has characters that matter in URLs and in HTML, so its name and its display
  // name test two different escapings.
  books.push_answer(ScriptedAnswer::rpc_result(R"({"libraries": [
      {"name": "coding", "displayName": "Coding", "bookCount": 3},
      {"name": "a&b #c", "displayName": "<A & B>", "bookCount": 4}]})"));
  auto response = get("/");
  expect_page(response);
  auto seen = calls();
  // A fatal check, because the lines below index seen[0].
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "libraries.list");
  // The params must be an empty object; a JSON null would not compare equal to it.
  EXPECT_EQ(seen[0].second, json::object());
  // The book total is the sum over the libraries: 3 + 4 = 7.
  EXPECT_TRUE(has(response.body, "<p class=\"world-stats\">2 libraries &middot; 7 books</p>"));
  EXPECT_TRUE(has(response.body, "<a href=\"/library/coding\" class=\"text-decoration-none\">"));
  // In the link, & becomes %26, the space %20 and # %23. A raw # would start the fragment and cut
  // the name short.
  EXPECT_TRUE(
      has(response.body, "<a href=\"/library/a%26b%20%23c\" class=\"text-decoration-none\">"));
  EXPECT_TRUE(has(response.body, "<div class=\"library-name\">&lt;A &amp; B&gt;</div>"));
  EXPECT_TRUE(has(response.body, "lib-theme-1"));
}

TEST_F(ContentPages, HomeShowsTheEmptyStateWhenTheBooksServerFails) {
  // The last answer is a valid empty list, not a failure; it must give the same page as a broken
  // connection, a body that is not JSON or a result of the wrong shape.
  const ScriptedAnswer failures[] = {ScriptedAnswer::rpc_error(),
                                     ScriptedAnswer::close_without_answer(),
                                     ScriptedAnswer::raw_bytes("HTTP/1.1 200 OK\r\n\r\nnot json"),
                                     ScriptedAnswer::rpc_result(R"({"libraries": {}})"),
                                     ScriptedAnswer::rpc_result("[1, 2]"),
                                     ScriptedAnswer::rpc_result(R"({"libraries": []})")};
  // All answers are queued before the first request, so page load i gets answer i as long as the
  // home page makes one call per load. That is why i is enough to identify a failing case.
  for (const auto& failure : failures) books.push_answer(failure);
  for (std::size_t i = 0; i < std::size(failures); ++i) {
    auto response = get("/");
    expect_page(response);
    EXPECT_TRUE(has(response.body, "No libraries loaded")) << i;
    EXPECT_TRUE(has(response.body, "<code>make demo</code>")) << i;
    EXPECT_TRUE(has(response.body, "<a href=\"/import\">import a collection</a>")) << i;
    // The statistics line is left out altogether, not shown with zeros.
    EXPECT_FALSE(has(response.body, "class=\"world-stats\"")) << i;
  }
}

TEST_F(ContentPages, HomeWithoutABooksServer) {
  // A second viewer is needed because the fixture's own one is connected to a working books
  // server.
  support::ViewerProcess lonely;
  // The --socket option names the books server's socket, here a path nobody listens on. The
  // viewer's own listening socket is socket_path(), which the client connects to below.
  lonely.start({"serve", "--socket", (lonely.home() / "nobody.sock").string()});
  ASSERT_TRUE(lonely.wait_for_socket()) << lonely.stderr_text();
  auto client = RawUnixClient::connect(lonely.socket_path().string());
  ASSERT_TRUE(client) << client.error();
  ASSERT_TRUE(client->send("GET / HTTP/1.1\r\nHost: v\r\n\r\n"));
  auto response = client->read_response(10s);
  ASSERT_TRUE(response) << response.error();
  expect_page(*response);
  EXPECT_TRUE(has(response->body, "No libraries loaded"));
}

TEST_F(ContentPages, SearchWithoutAQuestionAsksNothing) {
  auto response = get("/search");
  expect_page(response);
  // The two spaces are right: the empty question stands between "Search: " and " - Arko Books".
  EXPECT_TRUE(has(response.body, "<title>Search:  - Arko Books</title>"));
  // The script still gets a valid array literal when there was no search.
  EXPECT_TRUE(has(response.body, "const searchResults = [];"));
  EXPECT_TRUE(books.requests().empty());
}

TEST_F(ContentPages, SearchRefusesARepeatedParameter) {
  // The second target has q between the two topics, so repeats must be found even when they are
  // not adjacent.
  for (std::string_view target : {"/search?q=a&q=b", "/search?topics=x&q=1&topics=y"}) {
    auto response = get(target);
    EXPECT_EQ(response.status, 400) << target;
    EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8");
    // Only the start is compared here because the field name differs per target; the full text is
    // pinned for q below.
    EXPECT_TRUE(response.body.starts_with("Failed to deserialize query string: duplicate field `"))
        << response.body;
  }
  EXPECT_EQ(get("/search?q=a&q=b").body, "Failed to deserialize query string: duplicate field `q`");
  // None of the three refused requests may have caused a call.
  EXPECT_TRUE(books.requests().empty());
}

TEST_F(ContentPages, SearchSendsTheQuestionAndItsFilters) {
  struct Case {
    std::string_view target;
    // Kept as JSON text and parsed before comparing, so member order does not matter, but an extra
    // or absent member does.
    const char* params;
  };
  // A + decodes to a space, and a lone space still counts as a question. Topics are split on
  // commas with empty items kept, so "a,,b" gives three; %2C is decoded before the split, so it
  // gives two empty topics. The parameter ns is sent as "namespace", empty ns and book are left
  // out, and the unknown parameter other is dropped.
  const Case cases[] = {
      {"/search?q=+", R"({"query": " "})"},
      {"/search?q=x&topics=a,,b&other=1", R"({"query": "x", "topics": ["a", "", "b"]})"},
      {"/search?q=a%26b%23%2B%25&ns=docs&book=my_book&topics=%2C",
       R"({"query": "a&b#+%", "namespace": "docs", "book": "my_book", "topics": ["", ""]})"},
      {"/search?q=x&ns=&book=", R"({"query": "x"})"},
  };
  for (const auto& c : cases) {
    // An empty result object, without a results member, must still render as a normal page.
    books.push_answer(ScriptedAnswer::rpc_result("{}"));
    expect_page(get(c.target));
  }
  auto seen = calls();
  // Guards the loop, which pairs seen[i] with cases[i] by position.
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].first, "search.query") << cases[i].target;
    EXPECT_EQ(seen[i].second, json::parse(cases[i].params)) << cases[i].target;
  }
}

TEST_F(ContentPages, SearchShowsAnswersWithEncodedLinks) {
  // The names hold a space, & and a slash, and the answer text holds a closing script tag, because
  // each lands in a different context: path, query, HTML text and script.
  books.push_answer(ScriptedAnswer::rpc_result(R"({"results": [
      {"topic": "Science", "book": "my book&co", "page": "ch 1/intro", "namespace": "docs",
       "relevance": 87, "pageNumber": 0, "lineNumber": 3, "question": "<q>", "answer": "</script>"}]})"));
  auto response = get("/search?q=what%3F&topics=Science");
  expect_page(response);
  const auto& page = response.body;
  EXPECT_TRUE(has(page, "<title>Search: what? - Arko Books</title>"));
  // The slash in the page name stays a path separator while the space becomes %20. The & in the
  // book name becomes %26, and the visible text is not percent-encoded.
  EXPECT_TRUE(has(page,
                  "<a href=\"/book/my%20book%26co/page/ch%201/intro\" "
                  "class=\"text-decoration-none\">ch 1/intro</a>"));
  // The & between parameters is written &amp; because it sits in an HTML attribute. The question
  // mark of the question is encoded again as %3F, and the topics filter is carried along.
  EXPECT_TRUE(has(page, "<a href=\"/library/docs?q=what%3F&amp;topics=Science\""));
  EXPECT_TRUE(
      has(page, "<a href=\"/search?q=what%3F&amp;book=my%20book%26co&amp;topics=Science\""));
  EXPECT_TRUE(has(page, "Line 3"));
  EXPECT_TRUE(has(page, "&lt;q&gt;"));
  EXPECT_TRUE(has(page, R"("answer":"\u003c/script\u003e")"));
}

TEST_F(ContentPages, SearchWarnsWhenTheBooksServerFails) {
  books.push_answer(ScriptedAnswer::rpc_error());
  books.push_answer(ScriptedAnswer::close_without_answer());
  // A successful answer can carry its own warning, and its results member of the wrong type must
  // count as an empty list.
  books.push_answer(ScriptedAnswer::rpc_result(R"({"warning": "Reindexing", "results": 3})"));
  // The texts follow the order of the queued answers above.
  for (std::string_view warning :
       {"Search service is currently unavailable. Please try again later.",
        "Search service is currently unavailable. Please try again later.", "Reindexing"}) {
    auto response = get("/search?q=x");
    expect_page(response);
    EXPECT_TRUE(
        has(response.body,
            "<div class=\"alert alert-warning\"><i class=\"bi bi-exclamation-triangle\"></i> " +
                std::string(warning) + "</div>"))
        << warning;
    EXPECT_TRUE(has(response.body, "id=\"ai-summary-panel\""));
    EXPECT_TRUE(has(response.body, "const searchResults = [];"));
  }
}

TEST_F(ContentPages, LibraryWithoutAQuestionAsksForTheLibraryOnly) {
  books.push_answer(ScriptedAnswer::rpc_result(R"({"displayName": "Coding", "books": [
      {"name": "rust", "title": "Rust", "keywords": ["lang"], "pageCount": 12}]})"));
  auto response = get("/library/coding");
  expect_page(response);
  auto seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "libraries.get");
  EXPECT_EQ(seen[0].second, json::parse(R"({"name": "coding"})"));
  const auto& page = response.body;
  EXPECT_TRUE(has(page, "<title>Coding — Arko Books</title>"));
  // The class name is built from the library's name in lower case, not from its display name
  // "Coding".
  EXPECT_TRUE(has(page, "library-arko lib-arko-coding"));
  EXPECT_TRUE(has(page, "bi-code-slash"));
  EXPECT_TRUE(
      has(page, "<a href=\"/book/rust\" class=\"text-decoration-none fw-medium\">Rust</a>"));
  EXPECT_TRUE(has(page, "12 pages"));
  // Without a question the search script must be absent.
  EXPECT_FALSE(has(page, "const searchQuery"));
}

TEST_F(ContentPages, LibraryWithAQuestionSearchesItsNamespace) {
  // The library is asked for first and the search second; swapped answers would give each call the
  // other's data.
  books.push_answer(ScriptedAnswer::rpc_result(R"({"displayName": "Docs", "books": []})"));
  books.push_answer(
      ScriptedAnswer::rpc_result(R"({"results": [{"topic": "Tech", "book": "b", "page": "p"}]})"));
  // The path segment decodes to "a&b#c" and serves as both library name and search namespace.
  auto response = get("/library/a%26b%23c?q=why+now&tag=t&book=b&topics=Tech,,x");
  expect_page(response);
  auto seen = calls();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].second, json::parse(R"({"name": "a&b#c"})"));
  EXPECT_EQ(seen[1].first, "search.query");
  // The whole object is compared, so this also shows that tag is accepted but not sent on.
  EXPECT_EQ(
      seen[1].second,
      json::parse(
          R"({"query": "why now", "namespace": "a&b#c", "book": "b", "topics": ["Tech", "", "x"]})"));
  const auto& page = response.body;
  EXPECT_TRUE(has(page, "<form action=\"/library/a%26b%23c\" method=\"get\">"));
  // This link drops topics and tag but keeps the question and the book. The space that arrived as
  // + goes out as %20.
  EXPECT_TRUE(has(page,
                  "<a href=\"/library/a%26b%23c?q=why%20now&amp;book=b\" class=\"btn btn-sm "
                  "btn-outline-secondary w-100 mb-3\">"));
  // Inside the script the & stays raw, since entities are not decoded there; the HTML text below
  // needs &quot; instead.
  EXPECT_TRUE(has(page, "const libraryNamespace = \"a&b#c\";"));
  EXPECT_TRUE(has(page, "Found 1 results for &quot;why now&quot;"));
}

TEST_F(ContentPages, LibraryDegradesWhenTheBooksServerFails) {
  books.push_answer(ScriptedAnswer::rpc_error());
  // The search is still tried after the library call failed, so two errors are needed.
  books.push_answer(ScriptedAnswer::rpc_error());
  auto response = get("/library/docs?q=x");
  expect_page(response);
  const auto& page = response.body;
  // Without an answer there is no display name, so the name from the path takes its place.
  EXPECT_TRUE(has(page, "<title>docs — Arko Books</title>"));
  EXPECT_TRUE(has(page, "<p class=\"stats\">0 books</p>"));
  EXPECT_TRUE(has(page, "No books in this library yet."));
  EXPECT_TRUE(has(page, "Search service is currently unavailable. Please try again later."));
  EXPECT_FALSE(has(page, "id=\"ai-summary-panel\""));
  EXPECT_EQ(calls().size(), 2u);
}

TEST_F(ContentPages, LibraryRefusesARepeatedParameterAndABadSegment) {
  auto repeated = get("/library/docs?tag=a&tag=b");
  EXPECT_EQ(repeated.status, 400);
  EXPECT_EQ(repeated.body, "Failed to deserialize query string: duplicate field `tag`");
  // %FF decodes to a byte that cannot occur in UTF-8, so the segment is refused before any call.
  auto bad = get("/library/%FF");
  EXPECT_EQ(bad.status, 400);
  EXPECT_TRUE(bad.body.starts_with("Invalid URL: ")) << bad.body;
  EXPECT_TRUE(books.requests().empty());
}

}  // namespace
