#include "asm/syntax.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace fx::assembly {
namespace {

TEST(FormatHex, EveryStyle) {
  struct Case {
    std::uint32_t value;
    int digits;
    HexStyle style;
    const char* expected;
  };
  const Case cases[] = {
      {0x2C, 2, HexStyle::kDollar, "$2C"},
      {0x0, 2, HexStyle::kDollar, "$00"},
      {0xFF, 2, HexStyle::kHash, "#FF"},
      {0x2C, 2, HexStyle::kZeroX, "0x2C"},
      {0xFF, 2, HexStyle::kSuffixH, "0FFh"},
      {0x2C, 2, HexStyle::kSuffixH, "2Ch"},
      {0xA0, 4, HexStyle::kSuffixH, "00A0h"},
      {0xFFFD, 4, HexStyle::kZeroX, "0xFFFD"},
      {0x12345, 4, HexStyle::kDollar, "$12345"},
      {0xF, 1, HexStyle::kSuffixH, "0Fh"},
      // 0B and 0D would read as the prefixes of binary and decimal numbers.
      {0xB1, 2, HexStyle::kSuffixH, "00B1h"},
      {0x0B, 2, HexStyle::kSuffixH, "00Bh"},
      {0xD7, 2, HexStyle::kSuffixH, "00D7h"},
      {0xBFFD, 4, HexStyle::kSuffixH, "00BFFDh"},
      {0xC1, 2, HexStyle::kSuffixH, "0C1h"},
      {0x0D, 1, HexStyle::kSuffixH, "00Dh"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatHex(c.value, c.digits, c.style), c.expected);
}

TEST(Syntax, DialectDefaultsAndLabels) {
  const Syntax classic = DefaultSyntax(Dialect::kClassic);
  EXPECT_EQ(classic.byteDirective, "DB");
  EXPECT_EQ(classic.wordDirective, "DW");
  EXPECT_EQ(classic.hex, HexStyle::kDollar);
  EXPECT_EQ(LineEndText(classic.lineEnd), "\r\n");
  EXPECT_EQ(LabelDefinition(classic, "EFECTO0"), "EFECTO0:");
  Syntax bare = classic;
  bare.labelColon = false;
  EXPECT_EQ(LabelDefinition(bare, "EFECTO0"), "EFECTO0");
  Syntax sdas = DefaultSyntax(Dialect::kSdas);
  EXPECT_EQ(sdas.byteDirective, ".db");
  EXPECT_EQ(sdas.wordDirective, ".dw");
  EXPECT_EQ(sdas.hex, HexStyle::kZeroX);
  EXPECT_EQ(sdas.labelPrefix, "EFECTO");
  EXPECT_EQ(LabelDefinition(sdas, "EFECTO0"), "EFECTO0::");
  sdas.labelColon = false;  // sdas labels stay exported
  EXPECT_EQ(LabelDefinition(sdas, "EFECTO0"), "EFECTO0::");
  EXPECT_EQ(LineEndText(LineEnd::kLf), "\n");
}

}  // namespace
}  // namespace fx::assembly

namespace fx::assembly {
namespace {

TEST(WordDirectiveFor, PairsInTheSameCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"DB", "DW"},     {"db", "dw"}, {"DEFB", "DEFW"}, {".db", ".dw"},     {".byte", ".word"},
      {"BYTE", "WORD"}, {"DM", ""},   {"", ""},         {".DEFB", ".DEFW"}, {".dbyte", ""},
      {"DEFM", ""},     {"DFB", ""},  {".", ""},        {"xdb", ""},
  };
  for (const auto& [byte, word] : cases) EXPECT_EQ(WordDirectiveFor(byte), word) << byte;
}

}  // namespace
}  // namespace fx::assembly

namespace fx::assembly {
namespace {

// Instruction sizes from the Z80's encoding; labels, comments and directives of both
// dialects; anything unknown gives no count.
TEST(AssembledBytes, CountsTheBytesOfEachLine) {
  struct Case {
    const char* source;
    std::optional<std::size_t> bytes;
  };
  const Case cases[] = {
      {"\tld a,b\n\tld (hl),a\n\tinc hl\n\tret z\n\tpush af\n\txor (hl)\n", 6},
      {"\tld a,$0F\n\tand 0x1F\n\tcp #0xFF\n\tjr nz,1$\n\tout ($A0),a\n\tin a,(c)\n", 12},
      {"\tld a,(EFECTO_X)\n\tld (EFECTO_X),hl\n\tld hl,#EFECTO_Y\n\tjp pe,LOOP\n\tcall LOOP\n", 15},
      {"\tld bc,(LOOP)\n\tld a,i\n\tout (c),e\n", 8},
      {"LABEL:\tDB 1, 2, 3\nL2::\n\t.dw 1, 2\nL3\tDW 1\n1$:\t.ds 5 ; a comment\n\n", 14},
      {"X\tEQU $C000\nY:\tEQU 1\n\t.area _CODE\n", 0},
      {"\tld ix,0\n", std::nullopt},
      {"\tDM \"text\"\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AssembledBytes(c.source), c.bytes) << c.source;
}

}  // namespace
}  // namespace fx::assembly
