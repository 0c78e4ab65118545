/*
 * Checks page rendering on top of the Mustache library, from loading a template set to the HTTP
 * response. A small set of four templates is loaded once per test, and pages are rendered from it
 * by name with data built in place. Other tests load broken sets, which must be refused before
 * anything is rendered, and the embedded pages themselves. The last ones cover the helpers around
 * a page: the response made from a rendering or its error, the redirect, and a counter written as
 * decimal text.
 */
#include "src/handlers/pages/templates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "src/handlers/pages/page_response.hpp"

namespace viewer {
namespace {

// The page templates below mark their blocks with comments such as {{!title}}; a block runs to the
// next marker, so there are no closing tags. The text of each block takes the place of the include
// with its name.
constexpr std::string_view base_text =
    "<title>{{> title}}</title><style>{{> style}}</style><main>{{> content}}</main>{{> script}}";

// A small set: the base layout, one page with every block, one with the required
// ones only, and a fragment included by the first page.
const EmbeddedTemplate files[] = {
    {"base", base_text},
    {"full",
     "{{! a page of the test set }}\n{{!title}}\n{{title}} — Test\n{{!style}}\n.x {}\n"
     "{{!content}}\n<p>{{value}}</p>{{{markup}}}\n{{!script}}\n{{> _fragment}}\n"},
    {"bare", "{{!title}}\nBare\n{{!content}}\n<p>{{#items}}[{{.}}]{{/items}}</p>\n"},
    {"_fragment", "<script>var v = '{{value}}';</script>"},
};

// Builds a fresh set for every test. If loading failed, `value()` would throw while the fixture is
// made, and the test would fail before its body runs.
class TemplateSetTest : public ::testing::Test {
 protected:
  TemplateSet set = TemplateSet::load(files).value();
};

TEST_F(TemplateSetTest, PutsThePageBlocksIntoTheBaseLayout) {
  // The 100 passed last is no cap on the output: the expected page is 103 bytes long, and other
  // calls pass 0.
  auto page = set.render(
      "full", template_object({{"title", "T"}, {"value", "v"}, {"markup", "<b>m</b>"}}), 100);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(*page,
            "<title>T — Test</title><style>.x {}</style><main><p>v</p><b>m</b></main>"
            "<script>var v = 'v';</script>");
  auto bare = set.render("bare", template_object({{"items", TemplateList{"a", "b"}}}), 0);
  ASSERT_TRUE(bare) << bare.error();
  // The items are plain strings here, so the template reaches them with a dot and not by a name.
  EXPECT_EQ(*bare, "<title>Bare</title><style></style><main><p>[a][b]</p></main>");
  // The base layout and the fragment are not pages and are left out; the rest keep the order of
  // the files.
  EXPECT_EQ(set.page_names(), (std::vector<std::string>{"full", "bare"}));
}

TEST_F(TemplateSetTest, EscapesTheFiveCharacters) {
  auto page = set.render(
      "full", template_object({{"title", "<a>&\"'é📚"}, {"value", ""}, {"markup", ""}}), 0);
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<title>&lt;a&gt;&amp;&quot;&#x27;é📚 — Test</title>"), std::string::npos)
      << *page;
}

TEST_F(TemplateSetTest, AFailedRenderIsAnErrorAndTheNextRenderWorks) {
  // The library refuses this kind of lambda for a plain variable, which gives an error in the
  // middle of a render that has already begun.
  kainjow::mustache::lambda2 failing = [](const std::string&, const kainjow::mustache::renderer&) {
    return std::string();
  };
  auto bad = set.render("full", template_object({{"title", "T"}, {"value", failing}}), 0);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Lambda with render argument is not allowed for regular variables");

  // The same set must work again after the failure. `markup` is missing from this data, and that
  // is no error: an unknown name renders as nothing.
  auto good = set.render("full", template_object({{"title", "T"}, {"value", "v"}}), 0);
  EXPECT_TRUE(good) << good.error();
  EXPECT_FALSE(set.render("missing", template_object({}), 0));
}

TEST_F(TemplateSetTest, RendersOnSeveralThreadsAtOnce) {
  std::vector<std::string> outputs(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // All threads render from one shared set, but each has its own data and its own output
    // element, so a wrong number in the result points to state kept in the set.
    threads.emplace_back([&, i] {
      for (int round = 0; round < 50; ++round) {
        auto page =
            set.render("bare", template_object({{"items", TemplateList{std::to_string(i)}}}), 0);
        outputs[i] = page.value_or("failed");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < outputs.size(); ++i)
    EXPECT_EQ(outputs[i],
              "<title>Bare</title><style></style><main><p>[" + std::to_string(i) + "]</p></main>");
}

// Each set lacks one thing: the title block, the included template, the end of a section, or the
// base layout. None has a style or script block, as those may be missing.
TEST(TemplateSetLoad, RejectsBrokenSets) {
  const EmbeddedTemplate no_title[] = {{"base", base_text}, {"p", "{{!content}}\nx\n"}};
  const EmbeddedTemplate unknown_include[] = {
      {"base", base_text}, {"p", "{{!title}}\nt\n{{!content}}\n{{> nowhere}}\n"}};
  const EmbeddedTemplate unclosed_section[] = {{"base", base_text},
                                               {"p", "{{!title}}\nt\n{{!content}}\n{{#a}}\n"}};
  const EmbeddedTemplate no_base[] = {{"p", "{{!title}}\nt\n{{!content}}\nx\n"}};
  EXPECT_FALSE(TemplateSet::load(no_title));
  EXPECT_FALSE(TemplateSet::load(unknown_include));
  EXPECT_FALSE(TemplateSet::load(unclosed_section));
  EXPECT_FALSE(TemplateSet::load(no_base));
}

TEST(EmbeddedTemplates, AllPagesLoad) {
  const auto& templates = page_templates();
  ASSERT_TRUE(templates) << templates.error();
  // Looks for these names in any order, so further embedded pages don't disturb the test.
  for (const char* page : {"book_page", "pdf_viewer", "page_view"}) {
    auto names = templates->page_names();
    EXPECT_NE(std::ranges::find(names, page), names.end()) << page;
  }
}

TEST(PageResponse, AnswersThePageOrTheTemplateError) {
  auto ok = page_response(std::string("<p>page</p>"));
  EXPECT_EQ(ok.status, 200u);
  EXPECT_EQ(*ok.find_header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(ok.body, "<p>page</p>");

  // A template error is still answered with status 200 and as HTML, so its text has to be escaped
  // like any other value.
  auto failed = page_response(std::unexpected(std::string("bad <value> & \"more\"")));
  EXPECT_EQ(failed.status, 200u);
  EXPECT_EQ(*failed.find_header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(failed.body, "Template error: bad &lt;value&gt; &amp; &quot;more&quot;");
}

TEST(RedirectResponse, RefusesControlCharacters) {
  // A tab and bytes outside ASCII are accepted and reach the header unchanged.
  auto ok = redirect_response("/pdf/abc é\t");
  EXPECT_EQ(ok.status, 307u);
  EXPECT_EQ(*ok.find_header("location"), "/pdf/abc é\t");
  EXPECT_EQ(ok.body, "");
  // The NUL case needs an explicit length of 6, five characters and the NUL, since a string built
  // from the bare literal would end before it.
  for (const std::string& bad : std::vector<std::string>{
           "/pdf/a\nb", "/pdf/a\rb", std::string("/pdf/\0", 6), "/pdf/\x7f", "/pdf/\x1b"}) {
    auto refused = redirect_response(bad);
    EXPECT_EQ(refused.status, 500u);
    EXPECT_EQ(*refused.find_header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(refused.body, "failed to parse header value");
    // find_header gives a null pointer for an absent header, so a refused target leaves no
    // location at all.
    EXPECT_EQ(refused.find_header("location"), nullptr);
  }
}

TEST(DecimalPlusOne, CountsFromOne) {
  EXPECT_EQ(decimal_plus_one(0), "1");
  EXPECT_EQ(decimal_plus_one(7), "8");
  // The largest 64-bit value plus one doesn't fit into 64 bits and would wrap to 0, so the text
  // must be made without that addition.
  EXPECT_EQ(decimal_plus_one(UINT64_MAX), "18446744073709551616");
}

}  // namespace
}  // namespace viewer
