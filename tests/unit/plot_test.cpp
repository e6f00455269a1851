/*
 * Checks the SVG text that EffectPlot returns and the helpers that format its kind of numbers,
 * without comparing whole drawings. Plots go through Parse, which reads them with Expat into a
 * Parsed; the tests then look for exact labels with Has and count elements or warning marks. Where
 * labels are checked, wellFormed is asserted first, because a parse that fails leaves the other
 * fields filled only up to the error.
 */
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
  // Elements whose class attribute is exactly "warn"; a list of classes such as "warn x" would not
  // count.
  int warnMarks = 0;
  // Non-empty texts in the order their elements end. Text that stands before a child element is
  // dropped when the child starts.
  std::vector<std::string> texts;
};

Parsed Parse(const std::string& svg) {
  Parsed parsed;
  std::string text;
  // Expat takes plain function pointers, so the handlers capture nothing and reach both locals
  // through this struct, which has to outlive XML_Parse.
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
        // Names and values alternate and a null ends the array, hence the step of 2.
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
  // Expat may deliver one text in several pieces, for instance around an entity, so they are
  // joined until the next tag.
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* chars, int length) {
    static_cast<State*>(data)->text->append(chars, static_cast<std::size_t>(length));
  });
  // XML_TRUE says that no more data follows, which makes an element left open an error too.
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

// Tone 255 has the low byte $FF, the end mark, hence the 2 played frames in the first test. The
// last frame has volume 0, so its tone 40, about 2,800 Hz on the MSX, does not stretch the pitch
// band.
const std::vector<ChipFrame> kFrames = {
    {300, 15, 1, true}, {1000, 12, 8, true}, {255, 3, 0, false}, {40, 0, 31, true}};

TEST(EffectPlot, WellFormedSvgWithItsBandsAndMarks) {
  const std::vector<std::string> warnings = {"", "noise 40 is above 31 and is cut to 5 bits",
                                             "its first byte is $FF", ""};
  // The warning on frame 2 gets its mark although that frame is not played. The time axis covers
  // all four frames: 4 / 50 = 0.08 s.
  const Parsed plot = Parse(EffectPlot(kFrames, warnings, 2, true, Machine::kMsx));
  ASSERT_TRUE(plot.wellFormed);
  EXPECT_EQ(plot.root, "svg");
  EXPECT_EQ(plot.warnMarks, 2);
  EXPECT_TRUE(Has(plot, "frame 1: noise 40 is above 31 and is cut to 5 bits"));
  EXPECT_TRUE(Has(plot, "not played: after the end mark"));
  // The pitch band runs from the audible frames' lowest pitch (tone 1000) to their
  // highest (tone 255), in hertz and as notes; time in seconds.
  for (const char* label :
       {"volume", "pitch", "noise", "15", "31", "438.7 Hz A4", "111.9 Hz A2", "0 s", "0.08 s"}) {
    EXPECT_TRUE(Has(plot, label)) << label;
  }
  // Volume bars, the pitch line, the noise bars and the time axis's tick at 0.
  EXPECT_EQ(plot.elements.at("path"), 4);
}

TEST(EffectPlot, NoiseOnlyAndSilentEffectsHaveNumbers) {
  // All tones 0 (as 1), or every frame silent: the pitch band still has a range.
  const std::vector<std::vector<ChipFrame>> cases = {
      {{0, 15, 5, true}, {0, 12, 9, true}}, {{0, 0, 0, false}}, {{4095, 0, 3, true}}};
  for (const auto& frames : cases) {
    const std::string svg = EffectPlot(frames, {}, frames.size(), true, Machine::kCpc);
    EXPECT_TRUE(Parse(svg).wellFormed);
    // A nan or inf in a coordinate is still well-formed XML, so only a search of the text finds
    // it.
    EXPECT_EQ(svg.find("nan"), std::string::npos) << svg;
    EXPECT_EQ(svg.find("inf"), std::string::npos) << svg;
  }
}

TEST(PlotNumbers, ThousandsHertzNotesSeconds) {
  EXPECT_EQ(Thousands(0), "0");
  EXPECT_EQ(Thousands(999), "999");
  EXPECT_EQ(Thousands(1000), "1,000");
  EXPECT_EQ(Thousands(1280000), "1,280,000");
  EXPECT_EQ(Hertz(111860.78125), "111,860.8 Hz");
  // 3906.25 is exact in binary, a true tie: it is expected to round up to .3, where rounding half
  // to even would give .2.
  EXPECT_EQ(Hertz(3906.25), "3,906.3 Hz");
  EXPECT_EQ(NoteName(440), "A4");
  EXPECT_EQ(NoteName(261.63), "C4");
  // 15.26 Hz lies about 58.2 semitones below A4; rounded to 58, that is the B of octave -1.
  EXPECT_EQ(NoteName(15.26), "B-1");
  EXPECT_EQ(NoteName(1108.73), "C#6");
  EXPECT_EQ(FrameSeconds(0), "0 s");
  EXPECT_EQ(FrameSeconds(5), "0.1 s");
  EXPECT_EQ(FrameSeconds(64), "1.28 s");
  EXPECT_EQ(FrameSeconds(100), "2 s");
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
  // The first row passes 4 as played although kFrames holds a tone of 255: the plot goes by this
  // argument and does not look for the end mark itself.
  const Case cases[] = {
      {"all played", kFrames, {}, 4, true, "0 s", "not played: after the end mark"},
      {"no noise data", kFrames, {}, 4, false, "no noise data", "not played: after the end mark"},
      {"no frames", {}, {}, 0, true, "no frames", "0 s"},
  };
  for (const Case& c : cases) {
    const Parsed plot = Parse(EffectPlot(c.frames, c.warnings, c.played, c.noise, Machine::kMsx));
    ASSERT_TRUE(plot.wellFormed) << c.what;
    EXPECT_EQ(plot.warnMarks, 0) << c.what;
    EXPECT_TRUE(Has(plot, c.shown)) << c.what;
    EXPECT_FALSE(Has(plot, c.absent)) << c.what;
  }
}

TEST(EffectPlot, WarningTextsAreEscaped) {
  const std::vector<std::string> warnings = {"<b>&\"'"};
  const Parsed plot = Parse(
      EffectPlot(std::vector<ChipFrame>{{1, 1, 0, false}}, warnings, 1, false, Machine::kMsx));
  ASSERT_TRUE(plot.wellFormed);
  // Expat turns entities back into characters, so an equal text means that it was escaped exactly
  // once.
  EXPECT_TRUE(Has(plot, "frame 0: <b>&\"'"));
}

}  // namespace
}  // namespace fx::preview
