/*
 * Feeds hand-made answers of the books server to the code behind the PDF pages, with no server
 * running. It covers three stages: the redirect made from a hash, the view structs filled from two
 * answers or from a path, and the page rendered from such a view. The helpers ok and failed build
 * the two sides of a BooksRpcResult, success with JSON and failure with a message. The rendering
 * tests use the same builders as the view tests, so a change in a builder can show up in both.
 */
#include "src/handlers/pages/pdf_viewer_page.hpp"

#include <gtest/gtest.h>

#include "tests/unit/books_answers.hpp"
#include "tests/unit/template_oracle.hpp"

namespace viewer {
namespace {

using nlohmann::json;

// The text has to be valid JSON: json::parse throws on a malformed literal, which fails the test
// before the code under test is reached.
BooksRpcResult ok(const char* text) {
  return test::answer_with(json::parse(text));
}
BooksRpcResult failed(const char* text) {
  return std::unexpected(std::string(text));
}

TEST(PdfRedirectResponse, RedirectsToTheHashOrFails) {
  struct Case {
    const char* name;
    BooksRpcResult result;
    unsigned status;
    std::string location_or_body;
  };
  // A redirect needs an object whose hash is a JSON string. An empty string still qualifies and
  // leads to "/pdf/", while the number 12 does not, and an array is not searched for an object
  // inside it. In the raw literal, \n is a JSON escape, so the parsed hash holds a real newline,
  // which no header value may contain; that case fails with a message of its own.
  const Case cases[] = {
      {"hash", ok(R"({"hash": "abc"})"), 307, "/pdf/abc"},
      {"empty hash", ok(R"({"hash": ""})"), 307, "/pdf/"},
      {"numeric hash", ok(R"({"hash": 12})"), 500, "PDF generation failed: no hash returned"},
      {"no hash", ok(R"({"other": "x"})"), 500, "PDF generation failed: no hash returned"},
      {"null", ok("null"), 500, "PDF generation failed: no hash returned"},
      {"array", ok(R"([{"hash": "abc"}])"), 500, "PDF generation failed: no hash returned"},
      {"control character", ok(R"({"hash": "a\nb"})"), 500, "failed to parse header value"},
      {"call failed", failed("Connection failed: No such file or directory (os error 2)"), 500,
       "PDF generation failed: Connection failed: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto response = pdf_redirect_response(c.result);
    EXPECT_EQ(response.status, c.status) << c.name;
    if (c.status == 307) {
      // Fatal because the next line dereferences the pointer.
      ASSERT_NE(response.find_header("location"), nullptr) << c.name;
      EXPECT_EQ(*response.find_header("location"), c.location_or_body) << c.name;
      EXPECT_EQ(response.body, "") << c.name;
    } else {
      EXPECT_EQ(*response.find_header("content-type"), "text/plain; charset=utf-8") << c.name;
      EXPECT_EQ(response.body, c.location_or_body) << c.name;
    }
  }
}

// The first answer supplies only the title and the second only the namespace, so the "ignored"
// namespace and the title "x" must not appear. The title is taken from title, then name, then the
// book's own name. A value of the wrong type counts as missing: {"title": 1} ends in "book". A
// failure on one side leaves the other side's value in place.
TEST(BookPdfViewerPage, EachCallFallsBackOnItsOwn) {
  struct Case {
    const char* name;
    BooksRpcResult first, second;
    // An empty namespace_ also stands for has_namespace being false.
    std::string title, namespace_;
  };
  const Case cases[] = {
      {"both answer", ok(R"({"title": "T", "namespace": "ignored"})"),
       ok(R"({"title": "x", "namespace": "pelmora"})"), "T", "pelmora"},
      {"name when no title", ok(R"({"name": "N"})"), ok("{}"), "N", ""},
      {"neither", ok(R"({"title": 1})"), ok(R"({"namespace": 2})"), "book", ""},
      {"first fails", failed("Connection failed: x"), ok(R"({"namespace": "coding"})"), "book",
       "coding"},
      {"both fail", failed("Connection failed: x"), failed("RPC error: {}"), "book", ""},
  };
  for (const auto& c : cases) {
    auto page = book_pdf_viewer("book", c.first, c.second);
    EXPECT_EQ(page.title, c.title) << c.name;
    EXPECT_EQ(page.book_title, c.title) << c.name;
    EXPECT_EQ(page.has_namespace, !c.namespace_.empty()) << c.name;
    EXPECT_EQ(page.namespace_url, c.namespace_) << c.name;  // the cases' need no encoding
    EXPECT_EQ(page.library_name, c.namespace_) << c.name;
    // The first "book" belongs to the route and the second is the name passed in above.
    EXPECT_EQ(page.book_url, "/book/book") << c.name;
    EXPECT_EQ(page.back_url, "/book/book") << c.name;
    EXPECT_EQ(page.download_url, "/book/book/pdf") << c.name;
    EXPECT_EQ(page.pdf_url, "/book/book/pdf") << c.name;
    EXPECT_FALSE(page.has_page) << c.name;
  }
  // Only the URLs are encoded. A bare ? or # would cut the path short, so they become %3F and %23
  // and the space %20, while the title keeps the name as given and leaves escaping to the
  // renderer.
  auto encoded = book_pdf_viewer("a b?#", ok("{}"), ok("{}"));
  EXPECT_EQ(encoded.pdf_url, "/book/a%20b%3F%23/pdf");
  EXPECT_EQ(encoded.title, "a b?#");
}

// The slash in the path separates segments and stays, whereas the space inside "part one" becomes
// %20. Back and download point to the single page, but pdf_url, the source of the frame, is that
// of the whole book. No namespace is known here, since this builder gets no answer from the books
// server.
TEST(PagePdfViewerPage, FilledFromThePath) {
  auto page = book_page_pdf_viewer("book", "part one/getting_started", "getting started");
  EXPECT_EQ(page.title, "getting started");
  EXPECT_EQ(page.page_title, "getting started");
  EXPECT_EQ(page.book_title, "book");
  EXPECT_FALSE(page.has_namespace);
  EXPECT_EQ(page.page_url, "/book/book/page/part%20one/getting_started");
  EXPECT_EQ(page.back_url, "/book/book/page/part%20one/getting_started");
  EXPECT_EQ(page.download_url, "/book/book/page/part%20one/getting_started/pdf");
  EXPECT_EQ(page.pdf_url, "/book/book/pdf");
  EXPECT_TRUE(page.has_page);
}

bool has(const std::string& page, std::string_view text) {
  return page.find(text) != std::string::npos;
}

// Hands the oracle the view together with the text rendered from it. A failure arrives as the
// error string, so callers assert on the result before they dereference it.
std::expected<std::string, std::string> render(const PdfViewerPage& page) {
  return oracle::same_as_library("pdf_viewer", page, render_pdf_viewer_page(page));
}

TEST(RenderPdfViewerPage, BookAndPageViewers) {
  auto book = render(
      book_pdf_viewer("rust", ok(R"({"title": "Rust"})"), ok(R"({"namespace": "pelmora"})")));
  ASSERT_TRUE(book) << book.error();
  EXPECT_TRUE(has(*book, "<title>Rust — PDF — Arko Books</title>"));
  EXPECT_TRUE(has(*book, "<a href=\"/library/pelmora\">pelmora</a>"));
  EXPECT_TRUE(has(*book, "<a href=\"/book/rust\">Rust</a>"));
  EXPECT_TRUE(has(*book, "<li class=\"breadcrumb-item active\" aria-current=\"page\">PDF</li>"));
  EXPECT_TRUE(has(*book, "href=\"/book/rust\" title=\"Back\""));
  EXPECT_TRUE(has(*book, "href=\"/book/rust/pdf\" title=\"Download PDF\""));
  EXPECT_TRUE(has(*book, "href=\"/book/rust/pdf\" title=\"Open in new tab\" target=\"_blank\""));
  EXPECT_TRUE(has(
      *book, "<iframe src=\"/book/rust/pdf\" class=\"pdf-frame\" title=\"PDF Viewer\"></iframe>"));
  // A book viewer has no page, so no link of that form may be left over from the page variant.
  EXPECT_FALSE(has(*book, "/page/"));

  // With both calls failed the page must still render: the title falls back to the name "rust" and
  // the library breadcrumb disappears.
  auto unframed = render(book_pdf_viewer("rust", failed("x"), failed("x")));
  ASSERT_TRUE(unframed);
  EXPECT_TRUE(has(*unframed, "<title>rust — PDF — Arko Books</title>"));
  EXPECT_FALSE(has(*unframed, "/library/"));

  auto page = render(book_page_pdf_viewer("rust", "ch/intro_one", "intro one"));
  ASSERT_TRUE(page);
  EXPECT_TRUE(has(*page, "<title>intro one — PDF — Arko Books</title>"));
  EXPECT_TRUE(has(*page, "<a href=\"/book/rust/page/ch/intro_one\">intro one</a>"));
  EXPECT_TRUE(has(*page, "href=\"/book/rust/page/ch/intro_one/pdf\" title=\"Download PDF\""));
  // The frame shows the whole book's PDF even here, in contrast to the download link checked just
  // above, which is the page's own.
  EXPECT_TRUE(has(*page, "<iframe src=\"/book/rust/pdf\""));
}

}  // namespace
}  // namespace viewer
