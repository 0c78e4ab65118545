// The template component: loading, the Mustache subset, the line rules (against the
// Mustache library) and what it refuses at load time.

#include "src/handlers/templating/template_set.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/unit/template_oracle.hpp"

namespace viewer {

// Shares the name `on` with TestRecord but has no `title`. Inside a list the item's own `on` must
// win, while `title` has to be found in the record around it.
struct TestItem {
  std::string text;
  bool on = false;
};
// Has one member for each kind of lookup the templates make: text, a filled list, a list that
// stays empty, and a flag of either value.
struct TestRecord {
  std::string title;
  std::string value;
  std::string markup;
  std::vector<TestItem> items;
  std::vector<TestItem> none;
  bool on = false;
  bool off = false;
};

// Makes the members known by name to record_fields, and through it to the library's data. A member
// missing from this list could not be used in a template.
BOOST_DESCRIBE_STRUCT(TestItem, (), (text, on))
BOOST_DESCRIBE_STRUCT(TestRecord, (), (title, value, markup, items, none, on, off))

namespace {

using templating::CompiledPage;
using templating::PageBinding;
using templating::TemplateSet;

// The four includes are the slots that a page's blocks of the same names fill.
constexpr std::string_view base_text =
    "<title>{{> title}}</title><style>{{> style}}</style><main>{{> content}}</main>{{> script}}";

// The second item's text is markup and its flag is off, so one pass over the list shows both
// escaping and the inverted section.
const TestRecord sample{"T", "v", "<b>m</b>", {{"a", true}, {"<b>", false}}, {}, true, false};

// A small set: the base layout, one page with every block, one with the required
// ones only, and a fragment included by the first page.
const EmbeddedTemplate files[] = {
    {"base", base_text},
    {"full",
     "{{! a page of the test set }}\n{{$title}}\n{{title}} — Test\n{{/title}}\n{{$style}}\n.x "
     "{}\n{{/style}}\n{{$content}}\n<p>{{value}}</p>{{{markup}}}\n{{/content}}\n{{$script}}\n{{> "
     "_fragment}}\n{{/script}}\n"},
    {"bare",
     "{{$title}}\nBare\n{{/title}}\n{{$content}}\n<p>{{#items}}[{{text}}]{{/items}}</p>\n{{/"
     "content}}\n"},
    {"_fragment", "<script>var v = '{{value}}';</script>"},
};

// Ties each page to the field table of its record type, against which names are checked at load
// and records at render.
const PageBinding bindings[] = {
    {"full", templating::record_fields<TestRecord>()},
    {"bare", templating::record_fields<TestRecord>()},
};

TEST(TemplateSet, PutsThePageBlocksIntoTheBaseLayout) {
  auto set = TemplateSet::load(files, bindings);
  ASSERT_TRUE(set) << set.error();
  auto page = set->render("full", sample);
  ASSERT_TRUE(page) << page.error();
  // The line breaks next to the block tags don't reach the output: the title block becomes "T —
  // Test" with nothing around it. The comment ahead of the first block vanishes, and the fragment
  // reads `value` from the page's own record.
  EXPECT_EQ(*page,
            "<title>T — Test</title><style>.x {}</style><main><p>v</p><b>m</b></main>"
            "<script>var v = 'v';</script>");
  auto bare = set->render("bare", sample);
  ASSERT_TRUE(bare) << bare.error();
  // This page has no style or script block, so those slots come out empty and are no error.
  EXPECT_EQ(*bare, "<title>Bare</title><style></style><main><p>[a][&lt;b&gt;]</p></main>");
  EXPECT_FALSE(set->render("missing", sample));
  EXPECT_FALSE(set->render("full", TestItem{}));  // not the page's record type
}

TEST(TemplateSet, EscapesTheFiveCharacters) {
  auto set = TemplateSet::load(files, bindings);
  ASSERT_TRUE(set) << set.error();
  TestRecord record;
  // The apostrophe becomes a numeric entity, while the accented letter and the emoji pass through
  // byte for byte.
  record.title = "<a>&\"'é📚";
  auto page = set->render("full", record);
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<title>&lt;a&gt;&amp;&quot;&#x27;é📚 — Test</title>"), std::string::npos)
      << *page;
}

TEST(TemplateSet, RendersOnSeveralThreadsAtOnce) {
  auto set = TemplateSet::load(files, bindings);
  ASSERT_TRUE(set) << set.error();
  std::vector<std::string> outputs(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // The set is shared by reference and each thread writes just its own element of `outputs`. The
    // vector has its full size before the first thread starts, so no element moves.
    threads.emplace_back([&, i] {
      TestRecord record;
      // One item whose text is the thread's number, so output leaking between threads would be
      // visible.
      record.items = {{std::to_string(i)}};
      for (int round = 0; round < 50; ++round)
        outputs[i] = set->render("bare", record).value_or("failed");
    });
  }
  // The joins must come before the outputs are read.
  for (auto& thread : threads) thread.join();
  for (std::size_t i = 0; i < outputs.size(); ++i)
    EXPECT_EQ(outputs[i],
              "<title>Bare</title><style></style><main><p>[" + std::to_string(i) + "]</p></main>");
}

// Each set has one defect and is otherwise complete, with a title and a content block where the
// defect allows it. Names are checked against the record's fields, so a typo such as `nme` is
// refused at load and doesn't wait for a render.
TEST(TemplateSet, RefusesBrokenSetsAtLoad) {
  struct Case {
    const char* what;
    std::vector<EmbeddedTemplate> files;
  } cases[] = {
      {"no title", {{"base", base_text}, {"full", "{{$content}}\nx\n{{/content}}\n"}}},
      {"unknown include",
       {{"base", base_text},
        {"full", "{{$title}}\nt\n{{/title}}\n{{$content}}\n{{> nowhere}}\n{{/content}}\n"}}},
      {"unclosed block", {{"base", base_text}, {"full", "{{$title}}\nt\n{{$content}}\nx\n"}}},
      {"unclosed section",
       {{"base", base_text},
        {"full", "{{$title}}\nt\n{{/title}}\n{{$content}}\n{{#on}}\n{{/content}}\n"}}},
      {"no base", {{"full", "{{$title}}\nt\n{{/title}}\n{{$content}}\nx\n{{/content}}\n"}}},
      {"unknown name",
       {{"base", base_text},
        {"full", "{{$title}}\nt\n{{/title}}\n{{$content}}\n{{nme}}\n{{/content}}\n"}}},
      {"dotted name",
       {{"base", base_text},
        {"full", "{{$title}}\nt\n{{/title}}\n{{$content}}\n{{items.text}}\n{{/content}}\n"}}},
      {"delimiter change",
       {{"base", base_text},
        {"full", "{{$title}}\nt\n{{/title}}\n{{$content}}\n{{=<% %>=}}\n{{/content}}\n"}}},
      {"carriage return",
       {{"base", base_text},
        {"full", "{{$title}}\nt\n{{/title}}\n{{$content}}\na\r{{#on}}\n{{/on}}\n{{/content}}\n"}}},
      {"page without a record",
       {{"base", base_text},
        {"other", "{{$title}}\nt\n{{/title}}\n{{$content}}\nx\n{{/content}}\n"}}},
  };
  // Just the page "full" gets a record, which leaves the page "other" in the last case without
  // one.
  const PageBinding full_only[] = {bindings[0]};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(TemplateSet::load(c.files, full_only));
  }
}

// The line rules of the library, one case each: a line on which a section was
// rendered and that holds only blanks is dropped, the last line too.
TEST(CompiledPage, RendersAsTheMustacheLibraryDoes) {
  // The texts also cover lookup. In the one with both `on` branches, item "a" gives <aT>, its
  // title taken from the record, and item "<b>" gives (&lt;b&gt;), because its own flag is off
  // although the record's is on.
  const char* texts[] = {
      "a\n  {{#on}}\n  x\n  {{/on}}\nb",
      "a\n  {{#off}}\n  x\n  {{/off}}\nb",
      "{{#items}}\n- {{text}}\n{{/items}}\n",
      "{{^items}}none{{/items}} \t\n{{#items}} {{/items}}",
      "{{^none}}none{{/none}}{{#none}}x{{/none}}",
      "  {{! note }}  \n{{#on}}  {{/on}}",
      "{{{markup}}} {{&markup}} {{ markup }}\n{{#none}}\n{{/none}}\nend\n",
      "{{#items}}{{#on}}<{{text}}{{title}}>{{/on}}{{^on}}({{text}}){{/on}}{{/items}}",
      "{{#value}}[{{.}}|{{{.}}}|{{title}}]{{/value}}{{^value}}never{{/value}}",
      "{{#on}}{{.}}{{/on}}{{#items}}{{.}}{{items}}{{/items}}",
      // Lines copied as one text, then a section line that holds only blanks.
      "{{#on}}x{{/on}}\none\n\ntwo\n  {{#on}}\n  {{/on}}\nend",
      "{{#items}} {{/items}}\n \n\t\n{{#on}} {{/on}}\n",
  };
  const auto& table = templating::record_fields<TestRecord>();
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Compiled on its own, without base layout or blocks, so the library can be given the very
    // same text.
    auto page = CompiledPage::compile(text, table);
    ASSERT_TRUE(page) << page.error();
    // A new string for every text, so that output of the previous one can't take part in the
    // comparison.
    std::string out;
    page->render(templating::RecordRef(sample), out);
    EXPECT_EQ(out,
              oracle::library_rendering(text, oracle::library_data(templating::RecordRef(sample))));
  }
}

}  // namespace
}  // namespace viewer
