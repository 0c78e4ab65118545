/*
 * Checks the small helpers that turn a page's outcome into a response, and that the embedded
 * templates load. A page and a template error take the same road and differ just in the body,
 * while a redirect is refused when its location could not stand in a header.
 */
#include "src/handlers/pages/page_response.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "src/handlers/pages/page_templates.hpp"

namespace viewer {
namespace {

TEST(EmbeddedTemplates, AllPagesLoad) {
  const auto& templates = page_templates();
  ASSERT_TRUE(templates) << templates.error();
  for (const char* page : {"book_page", "pdf_viewer", "page_view"})
    EXPECT_NE(templates->find(page), nullptr) << page;
}

TEST(PageResponse, AnswersThePageOrTheTemplateError) {
  auto ok = page_response(std::string("<p>page</p>"));
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(*ok.find_header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(ok.body, "<p>page</p>");

  // A template error is still answered with status 200 as HTML, which is why its text has to be
  // escaped.
  auto failed = page_response(std::unexpected(std::string("bad <value> & \"more\"")));
  EXPECT_EQ(failed.status, 200u);
  EXPECT_EQ(*failed.find_header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(failed.body, "Template error: bad &lt;value&gt; &amp; &quot;more&quot;");
}

TEST(RedirectResponse, RefusesControlCharacters) {
  auto ok = redirect_response("/pdf/abc é\t");
  EXPECT_EQ(ok.status, 307u);
  EXPECT_EQ(*ok.find_header("location"), "/pdf/abc é\t");
  EXPECT_EQ(ok.body, "");
  // The explicit length 6 keeps the NUL byte, which would otherwise end the string.
  for (const std::string& bad : std::vector<std::string>{
           "/pdf/a\nb", "/pdf/a\rb", std::string("/pdf/\0", 6), "/pdf/\x7f", "/pdf/\x1b"}) {
    auto refused = redirect_response(bad);
    EXPECT_EQ(refused.status, 500u);
    EXPECT_EQ(*refused.find_header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(refused.body, "failed to parse header value");
    EXPECT_EQ(refused.find_header("location"), nullptr);
  }
}

TEST(DecimalPlusOne, CountsFromOne) {
  EXPECT_EQ(decimal_plus_one(0), "1");
  EXPECT_EQ(decimal_plus_one(7), "8");
  // The sum, 2^64, no longer fits in 64 bits; plain integer addition would wrap to "0".
  EXPECT_EQ(decimal_plus_one(UINT64_MAX), "18446744073709551616");
}

}  // namespace
}  // namespace viewer
