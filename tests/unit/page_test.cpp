#include "preview/page.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace fx::preview {
namespace {

using model::FrameRecord;

int Count(const std::string& page, const std::string& piece) {
  int count = 0;
  for (auto at = page.find(piece); at != std::string::npos; at = page.find(piece, at + 1)) ++count;
  return count;
}

// The text of the page's effect data block.
std::string DataBlock(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"fx-data\">";
  const auto begin = page.find(open);
  if (begin == std::string::npos) return {};
  const auto from = begin + open.size();
  return page.substr(from, page.find("</script>", from) - from);
}

const std::vector<PreviewEffect> kEffects = {
    {"Disparo", "EFECTO0", {{300, 15, 1}, {1000, 12, 40}}},
    {"Explosi\xF3n <b>&", "EFECTO1", {{2000, 15, 31}, {255, 12, 20}, {3000, 8, 5}}},
    {"Vac\xEDo", "EFECTO2", {}},
    {"Bytes", "EFECTO3", {{16, 15, 0}, {32, 14, 0}}},
};

// The page of `effects` with their bytes and chip frames made for `options`.
std::string Page(std::string_view title, std::span<const PreviewEffect> effects,
                 const PreviewOptions& options, const PageOptions& layout = {}) {
  return PreviewPage(title, effects, PrepareEffects(effects, options.noise), options, layout);
}

TEST(PreviewPage, OneCardPerEffectWithPlotAndSound) {
  const std::string whole = Page("demo.fx", kEffects, {false, Machine::kSpectrum});
  // The markup before the data and the script.
  const std::string page = whole.substr(0, whole.find("<script"));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(Count(page, "<article class=\"card\""), 4);
  EXPECT_EQ(Count(page, "<svg class=\"plot\""), 4);
  EXPECT_EQ(Count(page, "<div class=\"sound\""), 3);
  EXPECT_EQ(Count(page, "<p class=\"silent\">nothing to play</p>"), 1);
  EXPECT_EQ(Count(page, "<audio"), 0);
  EXPECT_NE(page.find("<h1>demo.fx</h1>"), std::string::npos);
  EXPECT_NE(page.find("4 effects &middot; 7 frames &middot; 18 bytes &middot; without noise "
                      "&middot; ZX Spectrum 128 chip, 1.7734 MHz"),
            std::string::npos);
  EXPECT_NE(page.find("The sounds need scripts"), std::string::npos);
  // The names from Windows-1252, escaped.
  EXPECT_NE(page.find("Explosi\xC3\xB3n &lt;b&gt;&amp;</h2>"), std::string::npos);
  EXPECT_NE(page.find("Vac\xC3\xADo</h2>"), std::string::npos);
  EXPECT_NE(page.find("3 frames &middot; 7 bytes &middot; 0.02 s (plays 1 frame)"),
            std::string::npos);
  // The warnings in the command line's words, one per kind.
  EXPECT_NE(page.find("<li>frame 1: its first byte is $FF (the tone&#39;s low byte is 255)"),
            std::string::npos);
  EXPECT_NE(page.find("<pre>D0 7F\nFF 0C\nB8 B8\nFF</pre>"), std::string::npos);
}

TEST(PreviewPage, OnlyItsOwnScriptRunsAndNothingComesFromOutside) {
  const std::string page = Page("a\"b<c>.fx", kEffects, {});
  const std::regex policy(
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src "
      "'sha256-[A-Za-z0-9+/]{43}='; style-src 'sha256-[A-Za-z0-9+/]{43}='; base-uri 'none'; "
      "form-action 'none'\">");
  EXPECT_TRUE(std::regex_search(page, policy));
  EXPECT_LT(page.find("Content-Security-Policy"), page.find("<style>"));
  EXPECT_EQ(Count(page, "<script>"), 1);
  EXPECT_EQ(Count(page, "<script"), 2);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
  EXPECT_EQ(page.find("@import"), std::string::npos);
  EXPECT_EQ(page.find(" src="), std::string::npos);
  EXPECT_EQ(page.find(" href="), std::string::npos);
  EXPECT_NE(page.find("<h1>a&quot;b&lt;c&gt;.fx</h1>"), std::string::npos);
  EXPECT_EQ(Count(page, "http://"), Count(page, "xmlns=\"http://www.w3.org/2000/svg\""));
}

TEST(PreviewPage, EffectDataCannotCloseItsBlock) {
  const std::vector<PreviewEffect> effects = {
      {"</script><script>alert(1)</script>", "EFECTO0", {{300, 15, 1}}},
      {"<!-- \"q\" \\ &amp;", "EFECTO1", {{300, 15, 1}}},
      {"</SCRIPT", "EFECTO2", {{300, 15, 1}}},
  };
  const std::string page = Page("x.fx", effects, {});
  const std::string data = DataBlock(page);
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(data.find('<'), std::string::npos) << data;
  EXPECT_EQ(data.find('>'), std::string::npos) << data;
  EXPECT_NE(data.find(R"("n":"\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e")"),
            std::string::npos);
  EXPECT_NE(data.find(R"("n":"\u003c!-- \"q\" \\ \u0026amp;")"), std::string::npos);
  EXPECT_EQ(Count(page, "</script>"), 2);
}

TEST(PreviewPage, LargeFilesLeaveTheLaterCardsToTheScript) {
  PageOptions layout;
  layout.staticCards = 2;
  const std::string page = Page("big.fx", kEffects, {}, layout);
  EXPECT_EQ(Count(page, "<article"), 2);
  EXPECT_EQ(Count(DataBlock(page), "{\"l\":"), 4);
  EXPECT_NE(page.find("\"staticCards\":2,"), std::string::npos);
  EXPECT_NE(page.find("only the first 2 of the 4 effects are shown"), std::string::npos);
}

// The script parses an effect's line when it needs that effect: the header's line, one
// line an effect, then the closing one.
TEST(PreviewPage, EffectDataHoldsOneEffectALine) {
  const std::vector<PreviewEffect> effects = {
      {"a\nb", "EFECTO0", {{300, 15, 1}}}, {"c\r\nd", "EFECTO1", {}}, {"e", "EFECTO2", {}}};
  const std::string data = DataBlock(Page("lines.fx", effects, {}));
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = data.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(data.substr(from, end - from));
  lines.push_back(data.substr(from));
  ASSERT_EQ(lines.size(), 5u) << data;
  EXPECT_TRUE(lines[0].ends_with(",\"effects\":[")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("{\"l\":\"EFECTO0\",\"n\":\"a b\"")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("{\"l\":\"EFECTO1\"") && lines[2].ends_with("},")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("{\"l\":\"EFECTO2\"") && lines[3].ends_with("}")) << lines[3];
  EXPECT_EQ(lines[4], "]}");
}

TEST(PreviewPage, ABanksFramesGoToTheScriptAsHeld) {
  std::vector<PreviewEffect> effects = {kEffects[0], kEffects[2]};
  effects[0].held = std::vector<ChipFrame>{{300, 15, 1, true, false}, {1000, 12, 0, false, true}};
  const std::string data = DataBlock(Page("bank.afb", effects, {}));
  EXPECT_NE(data.find(",\"f\":[[300,15,1,2],[1000,12,0,1]]}"), std::string::npos) << data;
  EXPECT_EQ(Count(data, "\"f\":"), 1);
}

TEST(PreviewPage, DamageIsShown) {
  PageOptions layout;
  layout.damage = Damage{"cut.fx:12:5", "mismatched tag <x>"};
  const std::string page = Page("cut.fx", kEffects, {}, layout);
  EXPECT_NE(page.find("<div class=\"damage\" role=\"alert\"><strong>The file is damaged</strong> "
                      "at cut.fx:12:5: mismatched tag &lt;x&gt;."),
            std::string::npos);
  EXPECT_NE(page.find("bytes as far as it was read &middot;"), std::string::npos);
  EXPECT_EQ(Page("cut.fx", kEffects, {}).find("damage\""), std::string::npos);
}

TEST(PreviewPage, NoEffects) {
  const std::string page = Page("empty.fx", {}, {});
  EXPECT_NE(page.find("0 effects &middot; 0 frames &middot; 0 bytes"), std::string::npos);
  EXPECT_EQ(Count(page, "<article"), 0);
  EXPECT_NE(page.find("\"effects\":[\n]}"), std::string::npos);
  EXPECT_NE(page.find("</html>"), std::string::npos);
}

}  // namespace
}  // namespace fx::preview
