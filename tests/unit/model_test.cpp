#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/frame_faults.hpp"
#include "model/frames.hpp"
#include "model/machine.hpp"

namespace fx::model {
namespace {

TEST(EncodeFrame, ToneHighPartSharesByteBWithTheVolume) {
  struct Case {
    FrameRecord frame;
    FrameBytes bytes;
  };
  const Case cases[] = {
      {{300, 15, 1}, {0x2C, 0x1F, 0x01}},
      {{4095, 15, 31}, {0xFF, 0xFF, 0x1F}},
      // Above 4095 the carry out of B is lost; noise keeps its low five bits.
      {{4096, 0, 40}, {0x00, 0x00, 0x08}},
      // A volume above 15 spills into the tone's bits.
      {{256, 16, 0}, {0x00, 0x20, 0x00}},
  };
  for (const Case& c : cases) {
    const FrameBytes bytes = EncodeFrame(c.frame);
    EXPECT_EQ(bytes.a, c.bytes.a) << c.frame.frequency;
    EXPECT_EQ(bytes.b, c.bytes.b) << c.frame.frequency;
    EXPECT_EQ(bytes.n, c.bytes.n) << c.frame.frequency;
  }
}

TEST(EffectByteCount, FramesAndTheEndMark) {
  EXPECT_EQ(EffectByteCount(0, true), 1u);
  EXPECT_EQ(EffectByteCount(64, true), 193u);
  EXPECT_EQ(EffectByteCount(64, false), 129u);
}

TEST(FrameFaults, EachKindInItsOrderAndWords) {
  // Low byte 255, volume 16, tone 4351, noise 32: every kind at once.
  const FrameRecord frame{4351, 16, 32};
  EXPECT_EQ(FrameFaultsOf(frame, true),
            (std::vector<FrameFault>{FrameFault::kEndMark, FrameFault::kVolume, FrameFault::kTone,
                                     FrameFault::kNoise}));
  // Without the noise byte its value does not matter.
  EXPECT_EQ(FrameFaultsOf(frame, false).size(), 3u);
  EXPECT_TRUE(FrameFaultsOf({300, 15, 31}, true).empty());
  EXPECT_EQ(FrameFaultText(FrameFault::kTone, frame),
            "tone 4351 is above 4095, more than the sound chip holds; its high part is lost");
}

TEST(GroupedFrameWarnings, FirstFrameOfEachKindAndHowManyMore) {
  std::vector<FrameRecord> frames(4, {300, 15, 0});
  frames[1].volume = 16;
  frames[2].volume = 17;
  frames[3].volume = 18;
  frames[3].noise = 40;
  EXPECT_EQ(GroupedFrameWarnings(frames, true),
            (std::vector<std::string>{
                "frame 1: volume 16 is above 15 and spills into the tone's high bits (and 2 more "
                "frames)",
                "frame 3: noise 40 is above 31 and is cut to 5 bits"}));
}

TEST(Machine, NamesAndClocks) {
  EXPECT_EQ(ParseMachine("spectrum"), Machine::kSpectrum);
  EXPECT_EQ(ParseMachine("Spectrum"), std::nullopt);
  for (Machine machine : {Machine::kMsx, Machine::kSpectrum, Machine::kCpc})
    EXPECT_EQ(ParseMachine(MachineName(machine)), machine);
  EXPECT_EQ(MachineName(Machine::kCpc), "cpc");
  EXPECT_DOUBLE_EQ(ChipClock(Machine::kMsx), 1789772.5);
  EXPECT_EQ(DoubleChipClock(Machine::kCpc), 2000000);
}

}  // namespace
}  // namespace fx::model
