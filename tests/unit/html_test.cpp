#include "preview/html.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fx::preview {
namespace {

using namespace std::string_literals;

struct Case {
  std::string in;
  std::string out;
};

TEST(EscapeHtml, MarkupCharacters) {
  const Case cases[] = {
      {"Disparo", "Disparo"},
      {"<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"a & b \"c\"", "a &amp; b &quot;c&quot;"},
      {"&amp;", "&amp;amp;"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
}

TEST(HtmlFromUtf8, KeepsUtf8AndReplacesWhatIsNot) {
  const Case cases[] = {
      {"demo.fx", "demo.fx"},
      {"Explosi\xC3\xB3n \xE2\x82\xAC \xF0\x9F\x8E\xB5",
       "Explosi\xC3\xB3n \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"Explosi\xF3n", "Explosi\xEF\xBF\xBDn"},                  // a Latin-1 byte alone
      {"\xC3", "\xEF\xBF\xBD"},                                  // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"a\r\nb\tc\x7F", "a  b c "},                              // controls become blanks
      {"x\xC2\x85y", "x y"},                                     // ... C1 ones too
      {"a\0b"s, "a b"},
      {"<&>", "&lt;&amp;&gt;"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlFromUtf8(c.in), c.out) << c.in;
}

TEST(HtmlFromWindows1252, EffectNames) {
  const Case cases[] = {
      {"Explosi\xF3n", "Explosi\xC3\xB3n"},
      {"\x80 \x93ok\x94", "\xE2\x82\xAC \xE2\x80\x9Cok\xE2\x80\x9D"},
      {"a\x81z", "a z"},  // undefined in the code page: its C1 control, shown as a blank
      {"two\r\nlines", "two  lines"},
      {"<b>&\xBF", "&lt;b&gt;&amp;\xC2\xBF"},
      {"cut\0here"s, "cut"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlFromWindows1252(c.in), c.out) << c.in;
}

TEST(JsonString, SafeInsideAScriptElement) {
  const Case cases[] = {
      {"Disparo", "\"Disparo\""},
      {"</script>", "\"\\u003c/script\\u003e\""},
      {"<!--&", "\"\\u003c!--\\u0026\""},
      {"\"\\", "\"\\\"\\\\\""},
      {"a\nb\x7F", "\"a\\u000ab\\u007f\""},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       "\"a\\u2028b\\u2029c\""},
      {"\xE2\x80\xA6 \xC3\xB3", "\"\xE2\x80\xA6 \xC3\xB3\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace fx::preview
