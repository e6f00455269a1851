#include "text/format.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fx::text {
namespace {

struct ParseCase {
  std::string input;
  std::int64_t expected;
};

TEST(ParseInteger, ReadsTheLeadingNumberAndNothingElse) {
  const ParseCase cases[] = {
      {"12", 12},
      {" 12", 12},
      {"\t 12", 12},
      {"\t-12", -12},
      {"\n12", 0},
      {"\v12", 0},
      {"\r12", 0},
      {"12abc", 12},
      {"12 ", 12},
      {"1 2", 1},
      {"12.7", 12},
      {"1e3", 1},
      {"007", 7},
      {"-5", -5},
      {"+5", 5},
      {"- 5", 0},
      {"--5", 0},
      {"+-5", 0},
      {"-0", 0},
      {"$1F", 31},
      {"$1f", 31},
      {"$fG", 15},
      {" +$ff", 255},
      {"-$10", -16},
      {"$-10", 0},
      {"$", 0},
      {"$G", 0},
      {"%101", 5},
      {"%1012", 5},
      {"-%11", -3},
      {"%2", 0},
      {"0x1F", 0},
      {"", 0},
      {"-", 0},
      {"12\xF1", 12},
      {"$FFFFFFFFFFFFFFFF", -1},
      {"$10000000000000000", 0},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", INT64_MIN},
      {"18446744073709551615", -1},
      {"65836", 65836},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseInteger(c.input), c.expected) << '"' << c.input << '"';
  }
}

TEST(ParseInteger, NullTextGivesZero) {
  EXPECT_EQ(ParseInteger(std::string_view{}), 0);
}

TEST(ParseInteger, StopsAtEmbeddedZeroByte) {
  EXPECT_EQ(ParseInteger(std::string_view("12\0"
                                          "3",
                                          4)),
            12);
}

TEST(FormatDecimal, PlainDigits) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {-1, "-1"},
      {2147483648LL, "2147483648"},
      {INT32_MIN, "-2147483648"},
      {INT64_MAX, "9223372036854775807"},
      {INT64_MIN, "-9223372036854775808"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatDecimal(value), text) << value;
}

TEST(FormatHexByte, LowByteWithoutLeadingZero) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},   {5, "5"},    {10, "A"},   {15, "F"},  {16, "10"},  {26, "1A"}, {30, "1E"},
      {31, "1F"}, {128, "80"}, {255, "FF"}, {256, "0"}, {419, "A3"}, {-1, "FF"}, {-16, "F0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatHexByte(value), text) << value;
}

TEST(PutHexPair, IsTheHexBytePaddedToTwo) {
  for (const std::int64_t value : {0, 1, 15, 16, 31, 160, 255, 256, 4095, -1, -256, -257}) {
    char pair[2] = {};
    PutHexPair(value, pair);
    EXPECT_EQ(std::string(pair, 2), PadLeft(FormatHexByte(value), 2, "0")) << value;
  }
}

TEST(PadLeft, FillsOnTheLeftOrCutsOnTheRight) {
  struct Case {
    std::string_view text;
    std::int32_t width;
    std::string_view fill;
    std::string expected;
  };
  const Case cases[] = {
      {"F", 2, "0", "0F"},   {"1F", 2, "0", "1F"},   {"", 2, "0", "00"},
      {"ABC", 2, "0", "AB"}, {{}, 3, "0", "000"},    {"ABC", 0, "0", ""},
      {"ABC", -1, "0", ""},  {"7", 4, "xy", "xxx7"}, {"AB", 2, "", "AB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PadLeft(c.text, c.width, c.fill), c.expected) << c.text << " " << c.width;
  }
}

TEST(Blanks, MakesBlanksOrNothing) {
  EXPECT_EQ(Blanks(3), "   ");
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(Blanks(-2), "");
}

}  // namespace
}  // namespace fx::text
