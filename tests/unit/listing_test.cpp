#include "conversion/listing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_files.hpp"

namespace fx::conversion {
namespace {

using model::FrameList;
using model::FrameRecord;

// The listing of one effect, as the file receives it.
std::string Listing(std::string_view name, std::int32_t number,
                    const std::vector<FrameRecord>& records, std::int32_t noiseAnswer) {
  fx::test::MemoryFiles disk;
  platform::TextFileRegistry textFiles(disk);
  platform::TextFile* file = textFiles.CreateTextFile("out.asm");
  FrameList frames;
  for (const FrameRecord& r : records) frames.Append() = r;
  WriteEffectListing(file, name, number, frames, noiseAnswer);
  EXPECT_TRUE(textFiles.CloseTextFile(file));
  return disk.Get("out.asm");
}

const std::vector<FrameRecord> kDisparo = {{300, 15, 1}, {1000, 12, 40}};

TEST(WriteEffectListing, WorkedExampleWithNoise) {
  const std::string expected =
      ";Disparo\r\n"
      "EFECTO0:\tDB $2C, $1F, $01\r\n"
      "\t\t\tDB $E8, $3C, $08\r\n"
      "\t\t\tDB $FF\r\n";
  const std::string listing = Listing("Disparo", 0, kDisparo, 6);
  EXPECT_EQ(listing, expected);
  EXPECT_EQ(listing.size(), 69u);
}

TEST(WriteEffectListing, WorkedExampleWithoutNoise) {
  const std::string expected =
      ";Disparo\r\n"
      "EFECTO0:\tDB $2C, $1F\r\n"
      "\t\t\tDB $E8, $3C\r\n"
      "\t\t\tDB $FF\r\n";
  for (std::int32_t answer : {7, 0, 1, -6}) {
    const std::string listing = Listing("Disparo", 0, kDisparo, answer);
    EXPECT_EQ(listing, expected) << "answer " << answer;
    EXPECT_EQ(listing.size(), 59u);
  }
}

TEST(WriteEffectListing, EffectWithoutFrames) {
  EXPECT_EQ(Listing("Vacio", 1, {}, 6), ";Vacio\r\nEFECTO1:\tDB $FF\r\n");
  EXPECT_EQ(Listing("", 10, {}, 7), ";\r\nEFECTO10:\tDB $FF\r\n");
}

TEST(WriteEffectListing, FrameBytes) {
  struct Case {
    FrameRecord frame;
    const char* bytes;  // the frame line between the label and the line end
  };
  const Case cases[] = {
      {{511, 0, 0}, "DB $FF, $10, $00"},     // 511 / 256 truncates to 1
      {{4660, 200, 0}, "DB $34, $E8, $00"},  // 200 + 16 * 18 = 488, low byte E8
      {{65535, 0, 0}, "DB $FF, $F0, $00"},  {{0xF00, 15, 0}, "DB $00, $FF, $00"},
      {{0xF00, 16, 0}, "DB $00, $00, $00"},  // 256: the carry is lost
      {{256, 0, 0}, "DB $00, $10, $00"},    {{255, 0, 0}, "DB $FF, $00, $00"},
      {{0, 255, 32}, "DB $00, $FF, $00"},  // noise keeps its low five bits
      {{0, 0, 63}, "DB $00, $00, $1F"},     {{0, 0, 255}, "DB $00, $00, $1F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Listing("x", 0, {c.frame}, 6),
              std::string(";x\r\nEFECTO0:\t") + c.bytes + "\r\n\t\t\tDB $FF\r\n")
        << c.frame.frequency << "/" << int{c.frame.volume} << "/" << int{c.frame.noise};
  }
}

TEST(WriteEffectListing, ReachesTheSystemInTheFlushesOfItsPieces) {
  // Three effects of 700 frames: each frame is written as four pieces (bytes, noise column,
  // line end, indent), and where a piece does not fit the buffer decides every flush.
  fx::test::MemoryFiles disk;
  platform::TextFileRegistry textFiles(disk);
  platform::TextFile* file = textFiles.CreateTextFile("out.asm");
  FrameList frames;
  for (std::uint16_t i = 0; i < 700; ++i) frames.Append() = {std::uint16_t(i * 37), 9, 3};
  for (std::int32_t number = 0; number < 3; ++number) {
    WriteEffectListing(file, "Efecto", number, frames, number == 1 ? 7 : 6);
  }
  EXPECT_TRUE(textFiles.CloseTextFile(file));
  EXPECT_EQ(disk.writes(), (std::vector<std::int32_t>{4092, 4095, 4095, 4094, 4093, 4094, 4095,
                                                      4095, 4095, 3830}));
}

TEST(WriteEffectListing, NameBytesAreCopiedWhole) {
  EXPECT_EQ(Listing("Explosi\xF3n  grande\t", 2, {}, 6),
            ";Explosi\xF3n  grande\t\r\nEFECTO2:\tDB $FF\r\n");
}

}  // namespace
}  // namespace fx::conversion
