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

TEST(PutHexPair, LowByteInTwoDigits) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "00"},   {5, "05"},    {10, "0A"}, {31, "1F"},  {160, "A0"},  {255, "FF"},
      {256, "00"}, {4095, "FF"}, {-1, "FF"}, {-16, "F0"}, {-257, "FF"},
  };
  for (const auto& [value, text] : cases) {
    char pair[2] = {};
    PutHexPair(value, pair);
    EXPECT_EQ(std::string(pair, 2), text) << value;
  }
}

}  // namespace
}  // namespace fx::text
