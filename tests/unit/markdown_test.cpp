/*
 * Compares the output of render_markdown with expected HTML, byte for byte. Two tables of cases
 * cover the CommonMark extensions and the attribute blocks on headings. The last two tests need no
 * written HTML: they measure the renderer against itself, once for a long document against its
 * repeated parts and once for many threads against a single one. Since the text stays the same
 * there, a difference points to something carried over between calls or shared between threads.
 */
#include "src/handlers/pages/markdown.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace viewer {
namespace {

struct MarkdownCase {
  const char* name;
  const char* markdown;
  const char* html;
};

TEST(RenderMarkdown, CommonMarkWithTheFourExtensions) {
  // Each expected string is the complete output, newlines included, so stray markup fails a case
  // too. In "raw html" the div is an HTML block and gets no paragraph around it, while the inline
  // b element does.
  const MarkdownCase cases[] = {
      {"heading", "# Title\n", "<h1>Title</h1>\n"},
      {"table", "| a | b |\n|---|---|\n| 1 | 2 |\n",
       "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</"
       "td>\n"
       "<td>2</td>\n</tr>\n</tbody>\n</table>\n"},
      {"strikethrough", "~gone~ and ~~gone~~\n", "<p><del>gone</del> and <del>gone</del></p>\n"},
      {"task list", "- [ ] open\n- [x] done\n- [X] also\n",
       "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> open</li>\n"
       "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n"
       "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> also</li>\n</ul>\n"},
      {"raw html", "<div class=\"mermaid\">graph TD; A-->B</div>\n\n<b>x</b> y\n",
       "<div class=\"mermaid\">graph TD; A-->B</div>\n<p><b>x</b> y</p>\n"},
      {"no smart quotes", "\"quoted\" -- dash...\n", "<p>&quot;quoted&quot; -- dash...</p>\n"},
      // Without footnotes "[^1]: note" is a plain link reference definition.
      {"no footnotes", "text[^1]\n\n[^1]: note\n", "<p>text<a href=\"note\">^1</a></p>\n"},
      {"no autolinks", "see www.example.com\n", "<p>see www.example.com</p>\n"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(render_markdown(c.markdown), c.html) << c.name;
}

TEST(RenderMarkdown, HeadingAttributes) {
  // A brace block counts as attributes when it ends a heading and holds ids or classes; otherwise
  // the braces stay in the text, as "{a, b}" and "{}" do. The value lands inside a quoted
  // attribute, so its own quote must come out as &quot;.
  const MarkdownCase cases[] = {
      {"id and classes", "# Title {#id .a .b}\n", "<h1 id=\"id\" class=\"a b\">Title</h1>\n"},
      {"id only", "## Sub {#sub}\n", "<h2 id=\"sub\">Sub</h2>\n"},
      {"classes only", "### Sub {.wide}\n", "<h3 class=\"wide\">Sub</h3>\n"},
      {"underscores split the text", "# my_title {#my_id .x_y}\n",
       "<h1 id=\"my_id\" class=\"x_y\">my_title</h1>\n"},
      {"inline markup kept", "# A *b* ~~c~~ {#t}\n",
       "<h1 id=\"t\">A <em>b</em> <del>c</del></h1>\n"},
      {"setext heading", "Title {#s}\n=====\n", "<h1 id=\"s\">Title</h1>\n"},
      {"not attributes", "# Set {a, b}\n", "<h1>Set {a, b}</h1>\n"},
      {"empty braces", "# Empty {}\n", "<h1>Empty {}</h1>\n"},
      {"braces mid heading", "# {#x} after\n", "<h1>{#x} after</h1>\n"},
      {"paragraph untouched", "Text {#id}\n", "<p>Text {#id}</p>\n"},
      {"markup in value escaped", "# T {#a\"b}\n", "<h1 id=\"a&quot;b\">T</h1>\n"},
      {"two headings", "# A {#a}\n\ntext\n\n## B {#b}\n",
       "<h1 id=\"a\">A</h1>\n<p>text</p>\n<h2 id=\"b\">B</h2>\n"},
      {"in quotes and lists, and after them", "> # Q {#q}\n\n- x\n  > ## L {#l}\n\n# E {#e}\n",
       "<blockquote>\n<h1 id=\"q\">Q</h1>\n</blockquote>\n<ul>\n<li>x\n<blockquote>\n"
       "<h2 id=\"l\">L</h2>\n</blockquote>\n</li>\n</ul>\n<h1 id=\"e\">E</h1>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_markdown(c.markdown), c.html) << c.name;
}

// A document much larger than the memory a thread keeps between documents renders as
// its parts do, and the next small one is not disturbed by it.
TEST(RenderMarkdown, ALargeDocumentRendersAsItsParts) {
  // The part must render alike alone and between copies of itself. It therefore has no link
  // reference definitions, which would act on the whole document, and a paragraph follows its list
  // so that the next copy's list cannot join it.
  const std::string part =
      "## Part {#p .x}\n\n| a | b |\n|---|---|\n| 1 | ~~2~~ |\n\n```\ncode <x>\n```\n\n"
      "- [x] done\n\ntext with *emphasis* and `code`\n\n";
  const std::string one = render_markdown(part);
  std::string document, expected;
  // The part is 115 bytes long, so 2000 copies make a document of 230,000 bytes.
  for (int i = 0; i < 2000; ++i) {
    document += part;
    expected += one;
  }
  EXPECT_EQ(render_markdown(document), expected);
  EXPECT_EQ(render_markdown(part), one);
}

// Rendering is a pure function of the text, also while other threads render: the
// same text gives the same bytes on every thread, every time.
TEST(RenderMarkdown, ManyThreadsAtOnceRenderWhatOneRendersAlone) {
  // Every extension, and emphasis beside the strike marks, whose flanking rules
  // read the same character tables.
  const std::string text =
      "# Title {#top .wide}\n\n| a | b |\n|---|---|\n| ~~1~~ | *2*~~3~~ |\n\n"
      "~~struck~~ and ~one~ and **bold**~~x~~_y_\n\n- [ ] open ~~no~~\n- [x] done\n\n"
      "> quote ~~q~~\n\n```\ncode ~~not~~\n```\n";
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += text;
  const std::string alone = render_markdown(long_text);
  // This text is the yardstick for all threads. Were strikethrough missing from it already, equal
  // results would prove nothing, so the test stops here.
  ASSERT_NE(alone.find("<del>struck</del>"), std::string::npos) << alone;

  constexpr int threads = 16;
  constexpr int renders = 40;
  // Workers only count differences, and the one check after the joins reports a tally out of 16 *
  // 40 = 640 instead of many long diffs.
  std::atomic<int> differing = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < renders; ++i) {
        if (render_markdown(long_text) != alone) ++differing;
      }
    });
  }
  // The workers hold references to the locals above, and destroying a joinable std::thread ends
  // the process, so all must be joined before the count is read.
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(differing.load(), 0) << "of " << threads * renders << " renders";
}

}  // namespace
}  // namespace viewer
