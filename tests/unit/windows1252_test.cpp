#include "text/windows1252.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fx::text {
namespace {

using namespace std::string_literals;

struct Conversion {
  std::string windows1252;
  std::string utf8;
};

TEST(Windows1252ToUtf8, MapsEveryRangeOfTheCodePage) {
  const Conversion cases[] = {
      {"Hecho!", "Hecho!"},
      {"\xBF"
       "Deseas?",
       "\xC2\xBF"
       "Deseas?"},
      {"\xED\xF1\xC1\xFF", "\xC3\xAD\xC3\xB1\xC3\x81\xC3\xBF"},
      {"\x80", "\xE2\x82\xAC"},          // euro sign, not a C1 control
      {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},  // S with caron, Y with diaeresis
      {"\x93\x94", "\xE2\x80\x9C\xE2\x80\x9D"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined
      {"\xA0", "\xC2\xA0"},
      {"ab\0cd"s, "ab"},  // a text ends at its zero byte
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Windows1252ToUtf8(c.windows1252), c.utf8) << c.windows1252;
  }
}

}  // namespace
}  // namespace fx::text
