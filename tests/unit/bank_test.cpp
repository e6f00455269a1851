#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/bank.hpp"
#include "model/frame_faults.hpp"
#include "model/frames.hpp"

namespace fx::model {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

Effect Make(std::string name, std::initializer_list<FrameRecord> frames) {
  Effect effect;
  effect.name = std::move(name);
  for (const FrameRecord& frame : frames) effect.frames.Append() = frame;
  return effect;
}

std::vector<FrameRecord> Ours(const BankEffect& effect) {
  std::vector<FrameRecord> frames;
  for (const BankFrame& frame : effect.frames) frames.push_back(FromBankFrame(frame));
  return frames;
}

// Tone, volume and noise of every frame.
std::vector<std::array<int, 3>> Values(const std::vector<FrameRecord>& frames) {
  std::vector<std::array<int, 3>> values;
  for (const FrameRecord& f : frames) values.push_back({f.frequency, f.volume, f.noise});
  return values;
}

TEST(WriteBank, ByteLayout) {
  struct Case {
    const char* what;
    std::vector<Effect> effects;
    BankOptions options;
    std::string bytes;
  };
  const Case cases[] = {
      {"names: each offset counts from its entry's second byte, an empty effect ends at once",
       {Make("A", {{300, 15, 1}, {300, 14, 1}}), Make("", {})},
       {},
       Bytes({2, 3, 0, 10, 0,                                    // count, offsets 5-2, 14-4
              0x6F, 0x2C, 0x01, 0x01, 0x0E, 0xD0, 0x20, 'A', 0,  // tone and noise once
              0xD0, 0x20, 0})},
      {"no names: no terminators either",
       {Make("A", {{300, 15, 1}, {300, 14, 1}}), Make("B", {})},
       {true, false},
       Bytes({2, 3, 0, 8, 0, 0x6F, 0x2C, 0x01, 0x01, 0x0E, 0xD0, 0x20, 0xD0, 0x20})},
      {"noise 0 is noise off; the period is written again only when it changed",
       {Make("", {{100, 15, 5}, {100, 15, 0}, {100, 15, 5}, {200, 9, 6}})},
       {true, false},
       Bytes({1, 1, 0, 0x6F, 100, 0, 5, 0x8F, 0x0F, 0x69, 200, 0, 6, 0xD0, 0x20})},
      {"without noise every frame has it off",
       {Make("", {{100, 15, 5}, {4351, 16, 40}})},
       {false, false},
       Bytes({1, 1, 0, 0xAF, 100, 0, 0xAF, 0xFF, 0x10, 0xD0, 0x20})},
      {"a low byte 255 and a tone above 4095 kept, volume and noise at the chip's most",
       {Make("", {{4351, 16, 40}})},
       {true, false},
       Bytes({1, 1, 0, 0x6F, 0xFF, 0x10, 31, 0xD0, 0x20})},
      {"a name ends at its first NUL byte; Windows-1252 bytes as they are",
       {Make(std::string("Expl\xF3si\0n", 9), {})},
       {},
       Bytes({1, 1, 0, 0xD0, 0x20, 'E', 'x', 'p', 'l', 0xF3, 's', 'i', 0})},
  };
  for (const Case& c : cases) {
    const BankResult result = WriteBank(c.effects, c.options);
    EXPECT_EQ(result.error, "") << c.what;
    EXPECT_EQ(result.bytes, c.bytes) << c.what;
    // Read back: the same frames and names.
    const BankResult read = ReadBank(result.bytes);
    ASSERT_EQ(read.error, "") << c.what;
    ASSERT_EQ(read.effects.size(), c.effects.size()) << c.what;
    for (std::size_t i = 0; i < c.effects.size(); ++i) {
      const std::string& name = c.effects[i].name;
      EXPECT_EQ(read.effects[i].name, c.options.names ? name.substr(0, name.find('\0')) : "")
          << c.what;
      std::vector<FrameRecord> expected;
      for (const FrameRecord& frame : c.effects[i].frames)
        expected.push_back(FromBankFrame(ToBankFrame(frame, c.options.noise)));
      EXPECT_EQ(Values(Ours(read.effects[i])), Values(expected)) << c.what;
    }
  }
}

TEST(WriteBank, TwoHundredFiftySixEffectsCountZeroAndNoMore) {
  std::vector<Effect> effects(256, Make("x", {{1, 1, 1}}));
  const BankResult written = WriteBank(effects, {});
  ASSERT_EQ(written.error, "");
  EXPECT_EQ(written.bytes[0], '\0');
  const BankResult read = ReadBank(written.bytes);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(read.effects.size(), 256u);
  EXPECT_EQ(read.effects[255].name, "x");

  effects.emplace_back();
  const BankResult over = WriteBank(effects, {});
  EXPECT_EQ(over.error, "a bank holds at most 256 effects, not 257");
  EXPECT_EQ(over.bytes, "");
  EXPECT_EQ(WriteBank({}, {}).error, "a bank cannot hold no effects: its count 0 means 256");
}

TEST(WriteBank, RoundTripGivesOurFramesBack) {
  std::vector<Effect> effects;
  Effect& varied = effects.emplace_back();
  varied.name = "varied";
  for (int i = 0; i < 300; ++i) {
    varied.frames.Append() = {static_cast<std::uint16_t>((i * 37) % 4096),
                              static_cast<std::uint8_t>(i % 16),
                              static_cast<std::uint8_t>(i % 3 == 0 ? 0 : i % 32)};
  }
  effects.push_back(Make("", {}));
  effects.push_back(Make("same", {{511, 15, 31}, {511, 15, 31}, {511, 0, 0}}));
  const BankResult read = ReadBank(WriteBank(effects, {}).bytes);
  ASSERT_EQ(read.error, "");
  ASSERT_EQ(read.effects.size(), effects.size());
  for (std::size_t i = 0; i < effects.size(); ++i) {
    EXPECT_EQ(read.effects[i].name, effects[i].name);
    const auto& ours = effects[i].frames.records();
    EXPECT_EQ(Values(Ours(read.effects[i])), Values({ours.begin(), ours.end()})) << i;
  }
}

TEST(ReadBank, KeepsWhatOurFrameCannotHold) {
  // A first frame without a tone period has tone 0; tone off and noise on at period 0 stay.
  const BankResult read = ReadBank(Bytes({1, 1, 0, 0x1F, 0x4A, 0, 0x25, 0x01, 0x02, 0xD0, 0x20}));
  ASSERT_EQ(read.error, "");
  const std::vector<BankFrame> expected = {
      {0, 15, 0, false, true}, {0, 10, 0, true, true}, {0x0201, 5, 0, true, true}};
  EXPECT_EQ(read.effects.at(0).frames, expected);
  EXPECT_EQ(GroupedBankFrameWarnings(expected, true),
            (std::vector<std::string>{
                "frame 0: its tone is off, which our data cannot hold: it plays with its tone on",
                "frame 0: its noise is on at period 0, which our data takes for no noise (and 2 "
                "more frames)"}));
  EXPECT_EQ(GroupedBankFrameWarnings(expected, false).size(), 1u);
}

TEST(ReadBank, DamagedBanks) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"", "the bank is empty"},
      {Bytes({3, 5, 0, 7}),
       "the bank's count says 3 effects, whose table of 7 bytes does not fit in its 4 bytes"},
      {Bytes({0, 1, 0}),
       "the bank's count says 256 effects, whose table of 513 bytes does not fit in its 3 bytes"},
      {Bytes({1, 3, 0, 0xD0, 0x20}),
       "effect 0's offset points to byte 5 (0x5), outside the bank's data (bytes 3 to 4)"},
      {Bytes({2, 3, 0, 0xFF, 0xFF, 0xD0, 0x20}),
       "effect 1's offset points to byte 65539 (0x10003), outside the bank's data (bytes 5 to 6)"},
      {Bytes({1, 0, 0, 0xD0, 0x20}),
       "effect 0's offset points to byte 2 (0x2), outside the bank's data (bytes 3 to 4)"},
      {Bytes({1, 1, 0, 0x0F, 0x0F}),
       "effect 0 (data from byte 3 (0x3)) has no end mark before the bank ends"},
      {Bytes({1, 1, 0, 0x2F, 0x01}),
       "effect 0 (data from byte 3 (0x3)) has no end mark before the bank ends"},
      {Bytes({1, 1, 0, 0xD0}),
       "effect 0 (data from byte 3 (0x3)) has no end mark before the bank ends"},
  };
  for (const Case& c : cases) {
    const BankResult read = ReadBank(c.bytes);
    EXPECT_EQ(read.error, c.error);
    EXPECT_TRUE(read.effects.empty()) << c.error;
  }
}

TEST(EffectFile, OneEffectWithoutTableOrName) {
  const std::vector<FrameRecord> frames = {{300, 15, 1}, {300, 14, 1}};
  const std::string bytes = EffectFile(frames, true);
  EXPECT_EQ(bytes, Bytes({0x6F, 0x2C, 0x01, 0x01, 0x0E, 0xD0, 0x20}));
  const BankResult read = ReadEffectFile(bytes);
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(Ours(read.effects.at(0)).size(), 2u);
  EXPECT_EQ(ReadEffectFile(bytes + "x").error,
            "the effect's end mark at byte 5 (0x5) is followed by 1 more bytes");
  EXPECT_EQ(ReadEffectFile(bytes.substr(0, 6)).error,
            "the effect has no end mark before the file ends");
  // Either kind is told by what reads, the extension's kind first.
  EXPECT_EQ(ReadBankOrEffect(bytes, EffectsFileKind::kBank).effects.size(), 1u);
  const std::string bank = WriteBank(std::vector<Effect>{Make("", {}), Make("", {})}, {}).bytes;
  EXPECT_EQ(ReadBankOrEffect(bank, EffectsFileKind::kEffect).effects.size(), 2u);
  EXPECT_EQ(ReadBankOrEffect(Bytes({3, 1}), EffectsFileKind::kEffect).error,
            "the effect has no end mark before the file ends");
  EXPECT_EQ(ReadBankOrEffect(Bytes({3, 1}), std::nullopt).error,
            "neither an effects bank (the bank's count says 3 effects, whose table of 7 bytes "
            "does not fit in its 2 bytes) nor a single effect (the effect has no end mark "
            "before the file ends)");
}

TEST(KindOfEffectsFile, XmlByItsStart) {
  struct Case {
    std::string start;
    EffectsFileKind kind;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?>", EffectsFileKind::kXml},
      {"\xEF\xBB\xBF\r\n  <FxFile>", EffectsFileKind::kXml},
      {"<", EffectsFileKind::kXml},
      // UTF-16 with and without a byte order mark, and UTF-32.
      {Bytes({0xFF, 0xFE, '<', 0, '?', 0}), EffectsFileKind::kXml},
      {Bytes({0xFE, 0xFF, 0, '<', 0, '?'}), EffectsFileKind::kXml},
      {Bytes({'<', 0, '?', 0, 'x', 0}), EffectsFileKind::kXml},
      {Bytes({0, '<', 0, '?', 0, 'x'}), EffectsFileKind::kXml},
      {Bytes({0, 0, 0, '<'}), EffectsFileKind::kXml},
      // 60 effects: "<", then the first offset, whose high byte is 0.
      {Bytes({'<', 119, 0, 120, 0}), EffectsFileKind::kBank},
      {Bytes({' ', '?', 0}), EffectsFileKind::kBank},
      {Bytes({0x6F, 0x2C, 0x01, 0x01}), EffectsFileKind::kBank},
      {"", EffectsFileKind::kBank},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOfEffectsFile(c.start), c.kind) << c.start;
}

TEST(FrameFaultText, TheBankSaysWhatItKeeps) {
  const FrameRecord frame{4351, 16, 40};
  EXPECT_EQ(
      GroupedFrameWarnings(std::vector<FrameRecord>{frame}, true, FaultTarget::kBank),
      (std::vector<std::string>{
          "frame 0: the tone's low byte is 255, which our data would take for its end "
          "mark; the bank keeps the frame as drawn",
          "frame 0: volume 16 is above 15, more than the sound chip holds; the bank writes 15",
          "frame 0: tone 4351 is above 4095, more than the sound chip holds; the bank keeps "
          "it and the chip plays its low 12 bits",
          "frame 0: noise 40 is above 31, more than the sound chip holds; the bank writes "
          "31"}));
}

}  // namespace
}  // namespace fx::model
