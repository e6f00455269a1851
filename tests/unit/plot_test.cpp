#include "preview/plot.hpp"

#include <expat.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace fx::preview {
namespace {

// What Expat finds in a plot: whether it is well-formed XML, the count of each
// element, the warning marks and every text.
struct Parsed {
  bool wellFormed = false;
  std::string root;
  std::map<std::string, int> elements;
  int warnMarks = 0;
  std::vector<std::string> texts;
};

Parsed Parse(const std::string& svg) {
  Parsed parsed;
  std::string text;
  struct State {
    Parsed* parsed;
    std::string* text;
  } state{&parsed, &text};
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* s = static_cast<State*>(data);
        if (s->parsed->root.empty()) s->parsed->root = name;
        ++s->parsed->elements[name];
        for (int i = 0; attributes[i] != nullptr; i += 2) {
          if (std::string(attributes[i]) == "class" && std::string(attributes[i + 1]) == "warn") {
            ++s->parsed->warnMarks;
          }
        }
        s->text->clear();
      },
      [](void* data, const XML_Char*) {
        auto* s = static_cast<State*>(data);
        if (!s->text->empty()) s->parsed->texts.push_back(*s->text);
        s->text->clear();
      });
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* chars, int length) {
    static_cast<State*>(data)->text->append(chars, static_cast<std::size_t>(length));
  });
  parsed.wellFormed =
      XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return parsed;
}

bool Has(const Parsed& parsed, const std::string& text) {
  for (const std::string& t : parsed.texts) {
    if (t == text) return true;
  }
  return false;
}

const std::vector<ChipFrame> kFrames = {
    {300, 15, 1, true}, {1000, 12, 8, true}, {255, 3, 0, false}, {40, 0, 31, true}};

TEST(EffectPlot, WellFormedSvgWithItsBandsAndMarks) {
  const std::vector<std::string> warnings = {"", "noise 40 above 31 is cut to 5 bits",
                                             "first byte $FF: the player ends here", ""};
  const Parsed plot = Parse(EffectPlot(kFrames, warnings, 2, true));
  ASSERT_TRUE(plot.wellFormed);
  EXPECT_EQ(plot.root, "svg");
  EXPECT_EQ(plot.warnMarks, 2);
  EXPECT_TRUE(Has(plot, "frame 1: noise 40 above 31 is cut to 5 bits"));
  EXPECT_TRUE(Has(plot, "not played: after the end mark"));
  for (const char* label : {"volume", "tone", "noise", "15", "1000", "31", "frame 0", "3"}) {
    EXPECT_TRUE(Has(plot, label)) << label;
  }
  // Volume bars, the tone line and the noise bars.
  EXPECT_EQ(plot.elements.at("path"), 3);
}

TEST(EffectPlot, WhatIsLeftOut) {
  struct Case {
    const char* what;
    std::vector<ChipFrame> frames;
    std::vector<std::string> warnings;
    std::size_t played;
    bool noise;
    const char* shown;
    const char* absent;
  };
  const Case cases[] = {
      {"all played", kFrames, {}, 4, true, "frame 0", "not played: after the end mark"},
      {"no noise data", kFrames, {}, 4, false, "no noise data", "not played: after the end mark"},
      {"no frames", {}, {}, 0, true, "no frames", "frame 0"},
  };
  for (const Case& c : cases) {
    const Parsed plot = Parse(EffectPlot(c.frames, c.warnings, c.played, c.noise));
    ASSERT_TRUE(plot.wellFormed) << c.what;
    EXPECT_EQ(plot.warnMarks, 0) << c.what;
    EXPECT_TRUE(Has(plot, c.shown)) << c.what;
    EXPECT_FALSE(Has(plot, c.absent)) << c.what;
  }
}

TEST(EffectPlot, WarningTextsAreEscaped) {
  const std::vector<std::string> warnings = {"<b>&\"'"};
  const Parsed plot =
      Parse(EffectPlot(std::vector<ChipFrame>{{1, 1, 0, false}}, warnings, 1, false));
  ASSERT_TRUE(plot.wellFormed);
  EXPECT_TRUE(Has(plot, "frame 0: <b>&\"'"));
}

}  // namespace
}  // namespace fx::preview
