#include "text/base64.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fx::text {
namespace {

struct DecodeCase {
  std::string source;
  std::int32_t length;
  std::vector<std::uint8_t> bytes;
  std::int32_t result;
};

// Decodes into a buffer of 0xEE bytes large enough for any output, so that the
// test sees exactly what was written and where the zero byte went.
std::vector<std::uint8_t> Decode(const std::string& source, std::int32_t length,
                                 std::int32_t capacity, std::int32_t* result) {
  std::vector<std::uint8_t> buffer(source.size() + 8, 0xEE);
  *result = Base64Decode(source.data(), length, buffer.data(), capacity);
  return buffer;
}

TEST(Base64Decode, GroupsOfFourWithTheConverterRules) {
  const DecodeCase cases[] = {
      {"", 0, {}, 0},
      {"QQ==", 4, {0x41}, 1},
      {"QUI=", 4, {0x41, 0x42}, 2},
      {"QUJD", 4, {0x41, 0x42, 0x43}, 3},
      {"QUJDRA==", 8, {0x41, 0x42, 0x43, 0x44}, 4},
      {"QUJDREVG", 8, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46}, 6},
      {"AQID", 4, {0x01, 0x02, 0x03}, 3},
      {"////", 4, {0xFF, 0xFF, 0xFF}, 3},
      {"/w==", 4, {0xFF}, 1},
      {"QR==", 4, {0x41}, 1},
      {"QQ=x", 4, {0x41}, 1},
      {"Q===", 4, {0x40}, 1},
      {"====", 4, {0x00}, 1},
      {"=QUJ", 4, {0x01, 0x05, 0x09}, 3},
      {"!!!!", 4, {0x00, 0x00, 0x00}, 3},
      {"-_-_", 4, {0x00, 0x00, 0x00}, 3},
      {"\xC3\xB1\xFF\x80", 4, {0x00, 0x00, 0x00}, 3},
      {"QUJ", 3, {}, 0},
      {"QUJDR", 5, {0x41, 0x42, 0x43}, 0},
      {"QUJD\n", 5, {0x41, 0x42, 0x43}, 0},
      {"QU JD", 5, {0x41, 0x40, 0x09}, 0},
      {"QUJD\r\nQUJD", 10, {0x41, 0x42, 0x43, 0x00, 0x04, 0x14}, 0},
      {"QQ==QUI=", 8, {0x41, 0x41, 0x42}, 3},
      {"QUJD", -4, {}, 0},
      {"QUJDQUJD", 4, {0x41, 0x42, 0x43}, 3},
      {"Dzw=", 4, {0x0F, 0x3C}, 2},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
       64,
       {0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20, 0x92, 0x8B, 0x30, 0xD3, 0x8F,
        0x41, 0x14, 0x93, 0x51, 0x55, 0x97, 0x61, 0x96, 0x9B, 0x71, 0xD7, 0x9F,
        0x82, 0x18, 0xA3, 0x92, 0x59, 0xA7, 0xA2, 0x9A, 0xAB, 0xB2, 0xDB, 0xAF,
        0xC3, 0x1C, 0xB3, 0xD3, 0x5D, 0xB7, 0xE3, 0x9E, 0xBB, 0xF3, 0xDF, 0xBF},
       48},
  };
  for (const auto& c : cases) {
    std::int32_t result = -1;
    const auto buffer = Decode(c.source, c.length, 64, &result);
    EXPECT_EQ(result, c.result) << c.source;
    const std::vector<std::uint8_t> written(buffer.begin(),
                                            buffer.begin() + static_cast<long>(c.bytes.size()));
    EXPECT_EQ(written, c.bytes) << c.source;
    EXPECT_EQ(buffer[c.bytes.size()], 0) << c.source << ": zero byte after the output";
    EXPECT_EQ(buffer[c.bytes.size() + 1], 0xEE) << c.source << ": nothing written beyond it";
  }
}

TEST(Base64Decode, NeverWritesMoreThanTheCapacity) {
  struct Case {
    std::string source;
    std::int32_t capacity;
    std::vector<std::uint8_t> bytes;
    std::int32_t result;
  };
  const Case cases[] = {
      {"QUJDREVG", 2, {0x41, 0x42}, 2},  // stops inside a group
      {"QUJDREVG", 3, {0x41, 0x42, 0x43}, 3},
      {"QUJDREVG", 6, {0x41, 0x42, 0x43, 0x44, 0x45, 0x46}, 6},  // exact fit: unchanged
      {"QUJDREVG", 0, {}, 0},
      {"QUJDRA", 2, {0x41, 0x42}, 0},  // incomplete last group still gives 0
  };
  for (const auto& c : cases) {
    std::int32_t result = -1;
    const auto buffer =
        Decode(c.source, static_cast<std::int32_t>(c.source.size()), c.capacity, &result);
    EXPECT_EQ(result, c.result) << c.source << " capacity " << c.capacity;
    const std::vector<std::uint8_t> written(buffer.begin(),
                                            buffer.begin() + static_cast<long>(c.bytes.size()));
    EXPECT_EQ(written, c.bytes) << c.source << " capacity " << c.capacity;
    EXPECT_EQ(buffer[c.bytes.size()], 0) << c.source << " capacity " << c.capacity;
    EXPECT_EQ(buffer[c.bytes.size() + 1], 0xEE) << c.source << " capacity " << c.capacity;
  }
}

TEST(Base64Decode, ExactSizedHeapBufferStaysInBounds) {
  // A capacity of two with an eight-byte decoding: AddressSanitizer watches the heap block.
  auto* buffer = new std::uint8_t[3];
  EXPECT_EQ(Base64Decode("QUJDREVG", 8, buffer, 2), 2);
  EXPECT_EQ(buffer[2], 0);
  delete[] buffer;
}

TEST(Base64Encode, StandardAlphabetAndPadding) {
  const std::pair<std::string, std::string> cases[] = {
      // RFC 4648's test vectors.
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},  // both extra characters, from bytes above 0x7F
  };
  for (const auto& [plain, encoded] : cases) {
    const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(Base64Encode(bytes), encoded) << plain;
  }
}

TEST(Base64Encode, DecodesBackWithTheConverterDecoder) {
  std::vector<std::uint8_t> bytes(256);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(255 - i);
  const std::string encoded = Base64Encode(bytes);
  std::vector<std::uint8_t> decoded(bytes.size() + 1);
  ASSERT_EQ(Base64Decode(encoded.data(), static_cast<std::int32_t>(encoded.size()), decoded.data(),
                         static_cast<std::int32_t>(bytes.size())),
            256);
  decoded.pop_back();
  EXPECT_EQ(decoded, bytes);
}

TEST(Base64DecodeText, PiecesGiveWhatOneCallGives) {
  const std::string sources[] = {
      "", "QQ==", "QUJ", "QUJDREVGR0hJ", "QUJDREVGR0hJSg", "QQ==QUI=QUJD", "QUJD\r\nQUJDREVG",
  };
  for (const std::string& source : sources) {
    for (const std::int32_t capacity : {0, 1, 5, 64}) {
      std::int32_t expected = -1;
      const auto whole =
          Decode(source, static_cast<std::int32_t>(source.size()), capacity, &expected);
      for (const std::int32_t piece : {1, 4, 7, 8, 12}) {
        std::vector<std::uint8_t> buffer(source.size() + 8, 0xEE);
        EXPECT_EQ(Base64DecodeText(source, buffer.data(), capacity, piece), expected)
            << source << " capacity " << capacity << " piece " << piece;
        EXPECT_EQ(buffer, whole) << source << " capacity " << capacity << " piece " << piece;
      }
    }
  }
}

// Texts of 2^31 characters and more, as read-only zero pages that take no memory: the
// length must not wrap to a negative or small count. Zero bytes are outside the alphabet
// and decode as 0.
TEST(Base64DecodeText, LengthsBeyondA32BitCountDoNotWrap) {
  constexpr std::size_t kLongest = (std::size_t{1} << 32) + 8;
  void* pages =
      ::mmap(nullptr, kLongest, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  const char* zeros = static_cast<const char*>(pages);
  const struct {
    std::size_t length;
    std::int64_t result;
  } cases[] = {
      {std::size_t{1} << 31, 6},        // 2^31: negative as a 32-bit count
      {(std::size_t{1} << 31) + 5, 0},  // not whole groups
      {(std::size_t{1} << 32) + 4, 6},  // 4 as a 32-bit count
      {(std::size_t{1} << 32) + 6, 0},  // 6 as a 32-bit count
  };
  for (const auto& c : cases) {
    std::uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(Base64DecodeText({zeros, c.length}, buffer, 6), c.result) << c.length;
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 8),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0xEE}))
        << c.length;
  }
  ::munmap(pages, kLongest);
}

}  // namespace
}  // namespace fx::text
