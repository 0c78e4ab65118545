/*
 * Compares four escapers with tables of exact outputs, one table per test. Each loop uses
 * EXPECT_EQ and streams the input, so a wrong row names itself and the rows after it still run.
 * The cases share no state and can be extended in any order.
 */
#include "src/handlers/pages/escaping.hpp"

#include <gtest/gtest.h>

#include <string>

namespace viewer {
namespace {

struct EscapeCase {
  std::string input;
  std::string expected;
};

// An existing entity gets no special treatment: `&amp;` becomes `&amp;amp;`, so escaping a text
// twice changes it.
TEST(HtmlEscape, ReplacesTheFiveCharactersOnly) {
  const EscapeCase cases[] = {
      {"<b>&\"'", "&lt;b&gt;&amp;&quot;&#x27;"},
      {"plain text 123", "plain text 123"},
      {"Café 📚 \\ / `", "Café 📚 \\ / `"},
      {"&amp;", "&amp;amp;"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(html_escape(c.input), c.expected) << c.input;
}

// The two-character input `\'` must give four characters, `\\\'`. If only the quote were escaped,
// the result `\\'` would read as one backslash followed by a quote that ends the string.
TEST(ScriptStringEscape, NoValueCanEndItsString) {
  const EscapeCase cases[] = {
      {"O'Brien", "O\\'Brien"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"back\\slash", "back\\\\slash"},
      {"\\'", "\\\\\\'"},
      {"line\nbreak\r", "line\\nbreak\\r"},
      {"sep\u2028par\u2029", "sep\\u2028par\\u2029"},
      {"</script>", "</script>"},    // the HTML escaping that follows takes care of markup
      {"é📚\xE2\x80", "é📚\xE2\x80"},  // a cut sequence is copied as it is
  };
  for (const auto& c : cases) EXPECT_EQ(script_string_escape(c.input), c.expected) << c.input;
}

// Encoding works on UTF-8 bytes, not characters: é is the two bytes C3 A9 and gives `%C3%A9`.
TEST(EncodeUriComponent, KeepsOnlyTheUnreservedCharacters) {
  const EscapeCase cases[] = {
      {"plain-name_1.2", "plain-name_1.2"},
      {"!~*'()", "!~*'()"},
      {"a b?c#d%e&f+g=h/i", "a%20b%3Fc%23d%25e%26f%2Bg%3Dh%2Fi"},
      {"<\">", "%3C%22%3E"},
      {"é", "%C3%A9"},
      {"📚", "%F0%9F%93%9A"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_uri_component(c.input), c.expected) << c.input;
}

// A percent sign is encoded too, so a path that is already encoded would be encoded again.
TEST(EncodeUriPath, KeepsTheSlashesBetweenSegments) {
  const EscapeCase cases[] = {
      {"part_one/getting_started", "part_one/getting_started"},
      {"a b/c?d/e#f", "a%20b/c%3Fd/e%23f"},
      {"/lead/", "/lead/"},
      {"100%", "100%25"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(encode_uri_path(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace viewer
