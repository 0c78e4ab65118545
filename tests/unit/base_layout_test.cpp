// The base layout every page is rendered in: the order of the document's parts,
// the navigation bar and the footer.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "src/handlers/pages/book_page.hpp"
#include "tests/unit/books_answers.hpp"
#include "tests/unit/template_oracle.hpp"

namespace viewer {
namespace {

// Each part must be found after the one before it.
void expect_in_order(const std::string& page, const std::vector<std::string>& parts) {
  // Where the next search starts. It only moves forward, so a part that occurs solely before its
  // predecessor is reported as missing.
  std::size_t at = 0;
  for (const auto& part : parts) {
    auto found = page.find(part, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << part;
    // Skips the whole match, so that a part listed twice would need two separate occurrences. The
    // fatal assertion above leaves only this helper; the calling test goes on.
    at = found + part.size();
  }
}

// Uses a book page as the sample for what the layout gives to pages, rendered anew before each
// test.
class BaseLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    // The one page matters: a book without pages has no voice button, and DocumentParts looks for
    // its initVoiceSearch call. With no namespace, the page takes the default theme class.
    auto view = build_book_page_view(
        test::node_of(nlohmann::json::parse(
            R"({"title": "T", "pages": [{"path": "p", "displayTitle": "P"}]})")),
        "t");
    auto rendered = oracle::same_as_library("book_page", view, render_book_page(view));
    // A fatal failure in SetUp keeps the test body from running, so no test searches an empty
    // page, and the dereference below is reached only with a result.
    ASSERT_TRUE(rendered) << rendered.error();
    page = *rendered;
  }
  std::string page;
};

TEST_F(BaseLayout, DocumentParts) {
  // The order carries meaning. Among CSS rules of equal weight the later one wins, so the bridge
  // sheet must follow Bootstrap and the page's own rules the shared ones. The saved theme is read
  // inside the head, before the body is parsed. The library scripts come before the inline
  // scripts, and the page's own script follows the shared functions such as initVoiceSearch.
  expect_in_order(page,
                  {
                      "<!DOCTYPE html>",
                      "<html lang=\"en\">",
                      "<meta charset=\"UTF-8\">",
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">",
                      "<title>T — Arko Books</title>",
                      "<link rel=\"icon\" type=\"image/svg+xml\" href=\"data:image/svg+xml,",
                      "viewBox=%220 0 16 16%22><text y=%2214%22 font-size=%2214%22>📚</text>",
                      "bootstrap@5.3.3/dist/css/bootstrap.min.css\" integrity=\"sha384-",
                      "<link rel=\"stylesheet\" href=\"/arko-bootstrap-bridge.css\">",
                      "bootstrap-icons@1.11.3/font/bootstrap-icons.min.css\" integrity=\"sha384-",
                      "<style>",
                      ".mermaid-container",  // the shared rules first
                      ".book-arko-default",  // then the page's own
                      "</style>",
                      "localStorage.getItem('theme')",
                      "</head>",
                      "<nav class=\"navbar",
                      "<main class=\"container py-4\">",
                      "</main>",
                      "<div id=\"toast-container\"",
                      "<footer",
                      "Arko Books Viewer &mdash; Powered by Arko OS",
                      "</footer>",
                      "bootstrap@5.3.3/dist/js/bootstrap.bundle.min.js\" integrity=\"sha384-",
                      "mermaid@10.9.8/dist/mermaid.min.js\" integrity=\"sha384-",
                      "function toggleMermaidFullscreen(",
                      "function showToast(",
                      "var _rpcId = 100;",
                      "function initVoiceSearch(",
                      "'arko:theme-ready'",
                      "function loadVersions(",  // the page's own script last
                      "initVoiceSearch('book-voice-btn'",
                      "</body>",
                      "</html>",
                  });
  // Every file from the content-delivery network carries its hash.
  std::regex pinned(
      R"((?:src|href)="https://cdn[^"]+" integrity="sha384-[A-Za-z0-9+/]{64}" crossorigin="anonymous")");
  // Counts the tags that have address, hash and crossorigin in this order: two style sheets and
  // two scripts make 4. A SHA-384 hash is 48 bytes, which is exactly 64 base64 characters without
  // padding, hence the {64} and no equals sign in the pattern. Adding or dropping such a file
  // means changing the count below.
  auto count =
      std::distance(std::sregex_iterator(page.begin(), page.end(), pinned), std::sregex_iterator());
  EXPECT_EQ(count, 4);
}

TEST_F(BaseLayout, NavigationBar) {
  expect_in_order(
      page,
      {
          "<a class=\"navbar-brand\" href=\"/\"><i class=\"bi bi-book\"></i> Arko Books</a>",
          "data-bs-target=\"#navbarNav\"",
          "id=\"navbarNav\"",
          "href=\"/\"><i class=\"bi bi-building\"></i> Libraries</a>",
          "Tools</a>",
          "href=\"/import\"><i class=\"bi bi-cloud-download\"></i> Import Collection</a>",
          "href=\"/pdf/convert\"><i class=\"bi bi-file-earmark-pdf\"></i> Markdown to PDF</a>",
          "href=\"/docs\"><i class=\"bi bi-question-circle\"></i> Docs</a>",
          "onclick=\"toggleTheme()\" title=\"Toggle dark/light mode\"",
          "id=\"theme-icon-light\"",
          "<i class=\"bi bi-moon-fill d-none\" id=\"theme-icon-dark\"></i>",
      });
  // A book page is none of the bar's own targets, so no link may be marked as the current one.
  EXPECT_EQ(page.find(" active\" aria-current=\"page\" href"), std::string::npos);
}

}  // namespace
}  // namespace viewer
