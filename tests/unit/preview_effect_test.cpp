/*
 * Follows an effect from its frame records to the bytes, chip frames, warnings, samples and WAV
 * files made from it. Prepare turns a PreviewEffect into bytes, frames and a played count, and
 * EffectSamples and EffectWav render from that result, so it has to come first. The flag passed
 * along says whether noise data is kept, which changes both the byte layout and the sound.
 * EffectWavFiles takes the effects and their prepared forms as two lists in the same order.
 */
#include "preview/effect.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/wav.hpp"

namespace fx::preview {
namespace {

using model::FrameRecord;

// The held frames stay unset, so Prepare derives the chip frames from the records.
PreviewEffect FromFrames(std::vector<FrameRecord> frames, std::string label = "EFECTO0") {
  return {"Disparo", std::move(label), std::move(frames)};
}

// The listing's worked example: (300, 15, 1) and (1000, 12, 40).
const std::vector<FrameRecord> kDisparo = {{300, 15, 1}, {1000, 12, 40}};

TEST(EffectBytes, TheListingsBytesAndItsEndMark) {
  // 300 is $12C: its low byte $2C comes first, then its high digit 1 above volume 15 as $1F, then
  // the noise. 1000 is $3E8 and gives $E8, $3C, and noise 40 keeps its low 5 bits, 8. Without
  // noise a frame takes two bytes.
  EXPECT_EQ(EffectBytes(FromFrames(kDisparo), true),
            (std::vector<std::uint8_t>{0x2C, 0x1F, 0x01, 0xE8, 0x3C, 0x08, 0xFF}));
  EXPECT_EQ(EffectBytes(FromFrames(kDisparo), false),
            (std::vector<std::uint8_t>{0x2C, 0x1F, 0xE8, 0x3C, 0xFF}));
  EXPECT_EQ(EffectBytes(FromFrames({}), true), (std::vector<std::uint8_t>{0xFF}));
}

TEST(Prepare, BytesChipFramesAndThePlayedOnes) {
  struct Case {
    const char* what;
    std::vector<FrameRecord> frames;
    bool noise;
    std::vector<ChipFrame> chip;
    std::size_t played;
  };
  // In the spilled row the high part of 4096 is 16, which does not fit in four bits and is lost,
  // while volume 16 sets the bit above its own four. The second byte is $10, read back as tone 256
  // and volume 0. In the end mark row all three frames are kept, but played stops at 1, before
  // tone 255.
  const Case cases[] = {
      {"with noise", kDisparo, true, {{300, 15, 1, true}, {1000, 12, 8, true}}, 2},
      {"without noise", kDisparo, false, {{300, 15, 0, false}, {1000, 12, 0, false}}, 2},
      // Out of range values reach the chip as their bytes hold them.
      {"spilled volume", {{4096, 16, 0}}, false, {{256, 0, 0, false}}, 1},
      {"an end mark second",
       {{100, 15, 0}, {255, 15, 0}, {300, 15, 0}},
       false,
       {{100, 15, 0, false}, {255, 15, 0, false}, {300, 15, 0, false}},
       1},
      {"no frames", {}, true, {}, 0},
  };
  for (const Case& c : cases) {
    const PreparedEffect prepared = Prepare(FromFrames(c.frames), c.noise);
    EXPECT_EQ(prepared.bytes, EffectBytes(FromFrames(c.frames), c.noise)) << c.what;
    EXPECT_EQ(prepared.frames, c.chip) << c.what;
    EXPECT_EQ(prepared.played, c.played) << c.what;
  }
}

TEST(Prepare, ABanksFramesPlayAsItHoldsThem) {
  // Tone off, noise on at period 0 and a low byte 255, which our bytes cannot hold: all
  // played as held, with the bank's 12-bit tone and 5-bit noise.
  const std::vector<model::BankFrame> bank = {{0x1FF, 15, 0, false, true},
                                              {0x12FF, 9, 0x3F, true, false}};
  PreviewEffect effect = FromFrames({{0x1FF, 15, 0}, {0x12FF, 9, 0}});
  // Once held is set, Prepare takes its frames from here and not from the bytes, so the low bytes
  // of 255 do not end the play.
  effect.held.emplace();
  for (const model::BankFrame& frame : bank) effect.held->push_back(ChipFrameOf(frame, true));
  const PreparedEffect prepared = Prepare(effect, true);
  // $12FF keeps its low 12 bits, $2FF. The second frame's noise $3F comes out as 0 because its
  // noise is off.
  EXPECT_EQ(prepared.frames,
            (std::vector<ChipFrame>{{0x1FF, 15, 0, true, false}, {0x2FF, 9, 0, false, true}}));
  EXPECT_EQ(prepared.played, 2u);
  EXPECT_EQ(prepared.bytes, EffectBytes(effect, true));
  // Without noise data the noise is switched off too, which leaves this frame with neither tone
  // nor noise.
  EXPECT_EQ(ChipFrameOf(bank[0], false), (ChipFrame{0x1FF, 15, 0, false, false}));
}

const std::string kEndMark =
    "its first byte is $FF (the tone's low byte is 255), the end mark at which a player stops";

TEST(FrameWarnings, WhatAConverterWarnsAbout) {
  struct Case {
    const char* what;
    PreviewEffect effect;
    bool noise;
    std::vector<std::string> warnings;
  };
  // A frame's warnings share one string, joined by "; " in the order volume, tone, noise. Noise 40
  // brings no warning when noise is left out. Tone 4094 is the highest that passes: 4095 is in
  // range, but its low byte is 255.
  const Case cases[] = {
      {"clean frames", FromFrames(kDisparo), false, {"", ""}},
      {"noise above 31, with noise",
       FromFrames(kDisparo),
       true,
       {"", "noise 40 is above 31 and is cut to 5 bits"}},
      {"tone low byte 255", FromFrames({{255, 1, 0}, {511, 1, 0}}), false, {kEndMark, kEndMark}},
      {"volume and tone out of range",
       FromFrames({{4094, 15, 31}, {4096, 16, 32}}),
       true,
       {"",
        "volume 16 is above 15 and spills into the tone's high bits; tone 4096 is above 4095, "
        "more than the sound chip holds; its high part is lost; noise 32 is above 31 and is cut "
        "to 5 bits"}},
      {"no frames", FromFrames({}), true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameWarnings(c.effect, c.noise), c.warnings) << c.what;
}

TEST(GroupedWarnings, OnePerKindAsTheCommandLineSaysThem) {
  std::vector<FrameRecord> frames(64, {300, 15, 1});
  // Frames 4 to 63 are 60 frames, told as frame 4 and 59 more. Tone 511 is $1FF, so frame 9 has
  // both faults, and its end mark is listed first although frame 4 comes earlier: the order goes
  // by kind.
  for (std::size_t i = 4; i < 64; ++i) frames[i].volume = 20;
  frames[9].frequency = 511;
  EXPECT_EQ(GroupedWarnings(FromFrames(frames), true),
            (std::vector<std::string>{
                "frame 9: " + kEndMark,
                "frame 4: volume 20 is above 15 and spills into the tone's high bits (and 59 more "
                "frames)"}));
  EXPECT_TRUE(GroupedWarnings(FromFrames(kDisparo), false).empty());
}

TEST(EffectSamples, PlaysUpToTheEndMark) {
  const PreviewEffect effect = FromFrames({{100, 15, 0}, {200, 15, 0}, {255, 15, 0}, {300, 15, 0}});
  // Tone 255 in the third frame ends the effect, so neither it nor the frame after it adds
  // samples.
  EXPECT_EQ(EffectSamples(Prepare(effect, true), Machine::kMsx).size(), 2u * kSamplesPerFrame);
  EXPECT_EQ(EffectSamples(Prepare(FromFrames(kDisparo), false), Machine::kCpc).size(),
            2u * kSamplesPerFrame);
  EXPECT_TRUE(EffectSamples(Prepare(FromFrames({}), true), Machine::kMsx).empty());
}

TEST(EffectSamples, WithoutNoiseDataTheNoiseByteIsNotThere) {
  // Frame 0 with noise 1: broadband with noise, a plain tone without; the bytes differ.
  const PreviewEffect effect = FromFrames({{100, 15, 1}});
  EXPECT_NE(EffectSamples(Prepare(effect, true), Machine::kMsx),
            EffectSamples(Prepare(effect, false), Machine::kMsx));
  // In these bytes a noise of 0 means no noise, so it sounds the same as an effect without noise
  // data.
  EXPECT_EQ(EffectSamples(Prepare(effect, false), Machine::kMsx),
            EffectSamples(Prepare(FromFrames({{100, 15, 0}}), true), Machine::kMsx));
}

TEST(EffectWavFiles, OneFilePerEffectNamedAfterItsLabel) {
  const std::vector<PreviewEffect> effects = {
      FromFrames(kDisparo, "EFECTO0"), FromFrames({}, "EFECTO1"), FromFrames(kDisparo, "../x y"),
      FromFrames(kDisparo, "EFECTO0"), FromFrames(kDisparo, "")};
  const std::vector<PreparedEffect> prepared = PrepareEffects(effects, true);
  const WavFiles wavs = EffectWavFiles(effects, prepared);
  std::vector<std::string> names;
  for (const WavName& file : wavs.files) names.push_back(file.name);
  // The effect without frames gets no file. Each dot, slash and space becomes an underscore, the
  // repeated label gets "-2", and the empty one falls back to "effect".
  EXPECT_EQ(names,
            (std::vector<std::string>{"EFECTO0.wav", "___x_y.wav", "EFECTO0-2.wav", "effect.wav"}));
  // This is the index in the effects list, not among the files: the skipped effect makes the third
  // file point to 3.
  EXPECT_EQ(wavs.files[2].effect, 3u);
  const std::string wav = EffectWav(prepared[wavs.files[0].effect], Machine::kMsx);
  // A 44-byte header, then 2 frames of samples at 2 bytes each.
  EXPECT_EQ(wav.size(), 44u + 2u * 2u * kSamplesPerFrame);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_TRUE(wavs.tooLong.empty());
}

TEST(EffectWavFiles, NothingToPlayAndTooLongGetNoFile) {
  // One frame more than a WAV file's 4 GiB of data holds: refused before rendering.
  const std::size_t limit = kMaxWavSamples / kSamplesPerFrame;
  const std::vector<PreviewEffect> effects = {
      FromFrames({}, "EMPTY"), FromFrames({{255, 15, 0}, {300, 15, 0}}, "ENDFIRST"),
      FromFrames(std::vector<FrameRecord>(limit + 1, {300, 15, 0}), "LONG")};
  const WavFiles wavs = EffectWavFiles(effects, PrepareEffects(effects, false));
  EXPECT_TRUE(wavs.files.empty());
  // ENDFIRST has frames, but the first one is read as the end mark, so nothing is played and it
  // counts as silent.
  EXPECT_EQ(wavs.silent, (std::vector<std::string>{"EMPTY", "ENDFIRST"}));
  EXPECT_EQ(wavs.tooLong, (std::vector<std::string>{"LONG"}));
}

}  // namespace
}  // namespace fx::preview
