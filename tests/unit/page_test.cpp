#include "preview/page.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "text/base64.hpp"

namespace fx::preview {
namespace {

using conversion::FrameRecord;

int Count(const std::string& page, const std::string& piece) {
  int count = 0;
  for (auto at = page.find(piece); at != std::string::npos; at = page.find(piece, at + 1)) ++count;
  return count;
}

const std::vector<PreviewEffect> kEffects = {
    {"Disparo", "EFECTO0", {{300, 15, 1}, {1000, 12, 40}}, {}},
    {"Explosi\xF3n <b>&", "EFECTO1", {{2000, 15, 31}, {255, 12, 20}, {3000, 8, 5}}, {}},
    {"Vac\xEDo", "EFECTO2", {}, {}},
    {"Bytes", "EFECTO3", {}, {0x10, 0x0F, 0x20, 0x0E, 0xFF}},
};

TEST(PreviewPage, OneCardPerEffectWithPlotAndSound) {
  const std::string page = PreviewPage("demo.fx", kEffects, {false, Machine::kSpectrum});
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_EQ(Count(page, "<article class=\"card\">"), 4);
  EXPECT_EQ(Count(page, "<svg "), 4);
  EXPECT_EQ(Count(page, "<audio controls"), 4);
  EXPECT_NE(page.find("<h1>demo.fx</h1>"), std::string::npos);
  EXPECT_NE(page.find("4 effects &middot; 7 frames &middot; 18 bytes &middot; without noise "
                      "&middot; ZX Spectrum 128 chip, 1.7734 MHz"),
            std::string::npos);
  // The names from Windows-1252, escaped.
  EXPECT_NE(page.find("Explosi\xC3\xB3n &lt;b&gt;&amp;</h2>"), std::string::npos);
  EXPECT_NE(page.find("Vac\xC3\xADo</h2>"), std::string::npos);
  EXPECT_NE(page.find("3 frames &middot; 7 bytes &middot; 0.02 s (plays 1 frame)"),
            std::string::npos);
  EXPECT_NE(page.find("<li>frame 1: first byte $FF: the player ends here"), std::string::npos);
  EXPECT_NE(page.find("<pre>D0 7F\nFF 0C\nB8 B8\nFF</pre>"), std::string::npos);
}

TEST(PreviewPage, NeedsNothingFromOutside) {
  const std::string page = PreviewPage("a\"b<c>.fx", kEffects, {});
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
  EXPECT_EQ(page.find("@import"), std::string::npos);
  EXPECT_NE(page.find("<h1>a&quot;b&lt;c&gt;.fx</h1>"), std::string::npos);
  // Every source and link is inline data; the only address is the SVG namespace's name.
  const std::regex reference(R"re((src|href)="([^"]*)")re");
  int sources = 0;
  for (std::sregex_iterator it(page.begin(), page.end(), reference), end; it != end; ++it) {
    EXPECT_EQ((*it)[2].str().rfind("data:audio/wav;base64,", 0), 0u) << (*it)[0].str();
    ++sources;
  }
  EXPECT_EQ(sources, 4);
  EXPECT_EQ(Count(page, "http"), Count(page, "xmlns=\"http://www.w3.org/2000/svg\""));
}

TEST(PreviewPage, TheSoundsAreTheWavFiles) {
  const PreviewOptions options = {true, Machine::kCpc};
  const std::string page = PreviewPage("demo.fx", kEffects, options);
  const auto files = EffectWavFiles(kEffects, options);
  const std::string prefix = "src=\"data:audio/wav;base64,";
  std::size_t at = 0;
  for (const OutputFile& file : files) {
    at = page.find(prefix, at);
    ASSERT_NE(at, std::string::npos) << file.name;
    at += prefix.size();
    const std::string encoded = page.substr(at, page.find('"', at) - at);
    std::vector<std::uint8_t> decoded(encoded.size() + 1);
    const auto size = text::Base64Decode(encoded.data(), static_cast<std::int32_t>(encoded.size()),
                                         decoded.data(), static_cast<std::int32_t>(encoded.size()));
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + size), file.bytes) << file.name;
  }
}

TEST(PreviewPage, NoEffects) {
  const std::string page = PreviewPage("empty.fx", {}, {});
  EXPECT_NE(page.find("0 effects &middot; 0 frames &middot; 0 bytes"), std::string::npos);
  EXPECT_EQ(Count(page, "<article"), 0);
  EXPECT_NE(page.find("</html>"), std::string::npos);
}

}  // namespace
}  // namespace fx::preview
