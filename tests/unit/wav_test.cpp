#include "preview/wav.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fx::preview {
namespace {

using namespace std::string_literals;

TEST(WavFile, PcmHeaderThenLittleEndianSamples) {
  const std::vector<std::int16_t> samples = {0, 1, -2, 32767, -32768};
  const std::string expected =
      "RIFF\x2E\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0"s  // 36 + 10 bytes follow; PCM, mono
      "\x44\xAC\0\0\x88\x58\x01\0\x02\0\x10\0"s        // 44100 Hz, 88200 bytes/s, 2, 16 bits
      "data\x0A\0\0\0"s
      "\0\0\x01\0\xFE\xFF\xFF\x7F\0\x80"s;
  EXPECT_EQ(WavFile(samples, 44100), expected);
}

TEST(WavFile, NoSamplesIsAHeaderAlone) {
  const std::string wav = WavFile({}, 8000);
  ASSERT_EQ(wav.size(), 44u);
  EXPECT_EQ(wav.substr(4, 4), "\x24\0\0\0"s);
  EXPECT_EQ(wav.substr(40, 4), "\0\0\0\0"s);
}

}  // namespace
}  // namespace fx::preview
