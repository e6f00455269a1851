#include "conversion/effect.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_files.hpp"

namespace fx::conversion {
namespace {

using model::FrameList;
using model::FrameRecord;

struct Frame {
  int frequency, volume, noise;
  bool operator==(const Frame&) const = default;
};

void PrintTo(const Frame& f, std::ostream* out) {
  *out << "(" << f.frequency << ", " << f.volume << ", " << f.noise << ")";
}

struct Effect {
  std::string name;
  std::vector<Frame> frames;
};

// The frames of a list as the cases write them.
std::vector<Frame> FramesOf(const FrameList& frames) {
  std::vector<Frame> result;
  for (const FrameRecord& f : frames) result.push_back({f.frequency, f.volume, f.noise});
  return result;
}

// Reads the first effect of a file whose root holds `effect` from the tree; reading it from
// its texts without nodes (EffectQuery) must give the same name and frames.
Effect Read(const std::string& effect) {
  const std::string bytes =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FxFile>" + effect + "</FxFile>\n";
  fx::test::MemoryFiles disk;
  disk.Put("effect.fx", bytes);
  xml::XmlDocument* document = xml::LoadFile("effect.fx", disk).document;
  EXPECT_NE(document, nullptr);
  FrameList frames;
  Effect result;
  result.name = ReadEffect(xml::FirstChild(xml::RootElement(document)), frames);
  result.frames = FramesOf(frames);
  xml::FreeDocument(document);

  std::vector<Effect> fromTexts;
  xml::StreamTextsBytes(bytes, EffectQuery(), [&](const xml::ChildTexts& texts) {
    FrameList read;
    Effect& e = fromTexts.emplace_back();
    e.name = ReadEffect(texts, read);
    e.frames = FramesOf(read);
  });
  EXPECT_EQ(fromTexts.size(), 1u);
  if (!fromTexts.empty()) {
    EXPECT_EQ(fromTexts[0].name, result.name);
    EXPECT_EQ(fromTexts[0].frames, result.frames);
  }
  return result;
}

// An effect element with the given children texts and frame nodes.
std::string Fx(const std::string& volumes, const std::string& noises, const std::string& frames,
               const std::string& name = "Disparo") {
  return "<Fx><Name>" + name + "</Name><Volumes>" + volumes + "</Volumes><Noises>" + noises +
         "</Noises><Frequencies>" + frames + "</Frequencies></Fx>";
}

TEST(ReadEffect, WorkedExample) {
  const Effect effect = Read(Fx("Dww=", "ASg=", "<int>300</int><int>1000</int>"));
  EXPECT_EQ(effect.name, "Disparo");
  EXPECT_EQ(effect.frames, (std::vector<Frame>{{300, 15, 1}, {1000, 12, 40}}));
}

TEST(ReadEffect, Frames) {
  struct Case {
    const char* what;
    std::string effect;
    std::vector<Frame> frames;
  };
  const Case cases[] = {
      {"volumes of three characters decode to nothing",
       Fx("Dww", "ASg", "<int>300</int><int>1000</int>"),
       {}},
      {"empty volumes and no frequencies",
       "<Fx><Name>x</Name><Volumes></Volumes><Noises></Noises></Fx>",
       {}},
      {"volume bytes but no frequencies", "<Fx><Volumes>Dww=</Volumes></Fx>", {}},
      {"more volume bytes than frames",
       Fx("AQIDBA==", "AAAAAA==",
          "<int>1</int><int>2</int>"
          "<int>3</int>"),
       {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}}},
      {"tone texts keep their low 16 bits",
       Fx("AQIDBA==", "AAAAAA==", "<int>65836</int><int>-1</int><int> 12</int><int>$12C</int>"),
       {{300, 1, 0}, {65535, 2, 0}, {12, 3, 0}, {300, 4, 0}}},
      {"an element before the first int is not a frame, one after it is",
       Fx("AQID", "AAAA", "<long>9</long><int>5</int><long>7</long>"),
       {{5, 1, 0}, {7, 2, 0}}},
      {"a comment among the frames is a frame",
       Fx("AQID", "AAAA", "<int>5</int><!--6--><int>7</int>"),
       {{5, 1, 0}, {6, 2, 0}, {7, 3, 0}}},
      {"short noises read zero",
       Fx("Dww=", "AQ==", "<int>1</int><int>2</int>"),
       {{1, 15, 1}, {2, 12, 0}}},
      {"longer noises are cut at the frame count",
       Fx("Dww=", "AQIDBAUG", "<int>1</int><int>2</int>"),
       {{1, 15, 1}, {2, 12, 2}}},
      {"frames past the decoded volumes read the buffers as laid out",
       Fx("Dw==", "AQ==",
          "<int>1</int><int>2</int><int>3</int><int>4</int><int>5</int>"
          "<int>6</int>"),
       {{1, 15, 1}, {2, 0, 0}, {3, 0x20, 0}, {4, 0x20, 0}, {5, 0, 0}, {6, 0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.effect).frames, c.frames) << c.what;
}

TEST(ReadEffect, Names) {
  EXPECT_EQ(Read(Fx("", "", "", "Explosi\xC3\xB3n")).name, "Explosi\xF3n");
  EXPECT_EQ(Read(Fx("", "", "", "  con blancos ")).name, "  con blancos ");
  EXPECT_EQ(Read("<Fx><Volumes>Dw==</Volumes></Fx>").name, "");
  EXPECT_EQ(Read("<Fx><name>minusculas</name></Fx>").name, "");
}

}  // namespace
}  // namespace fx::conversion
