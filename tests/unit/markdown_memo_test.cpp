#include "src/handlers/pages/markdown_memo.hpp"

#include <gtest/gtest.h>

#include <string>

#include "src/handlers/pages/markdown.hpp"

namespace viewer {
namespace {

const std::string first = "# One {#a}\n\n~~x~~ | *y*\n";
const std::string second = "| a |\n|---|\n| 1 |\n";
const std::string third = "- [x] done\n";

TEST(MarkdownMemo, ARememberedTextGivesTheBytesOfItsRender) {
  MarkdownMemo memo;
  auto cold = memo.html_of(first);
  auto warm = memo.html_of(first);
  EXPECT_EQ(*cold, render_markdown(first));
  EXPECT_EQ(warm, cold) << "the second call renders again";
  EXPECT_EQ(*memo.html_of(""), "");
}

// The bound holds three of these entries: the fourth pushes out the one used least
// recently, and a text too large for the bound is rendered but never kept.
TEST(MarkdownMemo, TheLeastRecentlyUsedGoesFirstAtTheBound) {
  const std::size_t one_entry = first.size() + render_markdown(first).size() + 160;
  MarkdownMemo memo(3 * one_entry + 10);
  auto texts = [](char which) { return first.substr(0, first.size() - 1) + which; };
  auto ka = memo.html_of(texts('a'));
  auto kb = memo.html_of(texts('b'));
  auto kc = memo.html_of(texts('c'));
  EXPECT_EQ(memo.html_of(texts('a')), ka);  // now the most recent
  memo.html_of(texts('d'));                 // pushes out "b"
  EXPECT_EQ(memo.html_of(texts('a')), ka);
  EXPECT_EQ(memo.html_of(texts('c')), kc);
  EXPECT_NE(memo.html_of(texts('b')), kb);

  MarkdownMemo small(10);
  auto big = small.html_of(second);
  EXPECT_EQ(*big, render_markdown(second));
  EXPECT_NE(small.html_of(second), big);
}

// Texts whose keys are equal are still told apart by the text the entry keeps.
TEST(MarkdownMemo, TextsThatShareAKeyGetTheirOwnRender) {
  MarkdownMemo memo(MarkdownMemo::default_bound, [](std::string_view) {
    return MarkdownMemo::Key{1, 2, 3};
  });
  for (int round = 0; round < 2; ++round) {
    for (const std::string* text : {&first, &second, &third}) {
      EXPECT_EQ(*memo.html_of(*text), render_markdown(*text)) << *text;
    }
  }
}

}  // namespace
}  // namespace viewer
