/*
 * Turns syntax choices into the pieces of text that generated source is built from: numbers, line
 * ends, label definitions and matching data directives. The functions keep no state; DefaultSyntax
 * gives a starting Syntax, and the others work from the values they are passed.
 */
#include "asm/syntax.hpp"

namespace fx::assembly {

Syntax DefaultSyntax(Dialect dialect) {
  Syntax syntax;
  syntax.dialect = dialect;
  // Classic needs no branch, as the member initializers of Syntax already describe it. Line end,
  // label prefix and colon flag stay the same for sdas.
  if (dialect == Dialect::kSdas) {
    syntax.byteDirective = ".db";
    syntax.wordDirective = ".dw";
    syntax.hex = HexStyle::kZeroX;
  }
  return syntax;
}

std::string FormatHex(std::uint32_t value, int digits, HexStyle style) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string number;
  // The body runs once even for 0, which gives "0". Digits come out lowest first and go in at the
  // front: 44 gives "C", then "2C".
  do {
    number.insert(number.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  // Digits is a minimum: longer numbers are kept whole, never cut.
  if (static_cast<int>(number.size()) < digits)
    number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
  switch (style) {
    case HexStyle::kDollar:
      return "$" + number;
    case HexStyle::kHash:
      return "#" + number;
    case HexStyle::kZeroX:
      return "0x" + number;
    case HexStyle::kSuffixH:
      // A leading letter would read as a name; "0B1h" or "0D7h" would read as the
      // binary or decimal prefixes 0b and 0d in assemblers that have them, so one more
      // zero goes in front ("00B1h").
      if (number.front() > '9') number.insert(number.begin(), '0');
      // This has to follow the step above, which may have put the zero there: 0xD7 goes from "D7"
      // to "0D7" to "00D7h". A zero from padding counts too, so 11 with two digits gives "00Bh".
      if (number.size() > 1 && number[0] == '0' && (number[1] == 'B' || number[1] == 'D'))
        number.insert(number.begin(), '0');
      return number + "h";
  }
  return number;
}

std::string_view LineEndText(LineEnd lineEnd) {
  return lineEnd == LineEnd::kCrLf ? "\r\n" : "\n";
}

std::string LabelDefinition(const Syntax& syntax, std::string_view label) {
  std::string text(label);
  if (syntax.dialect == Dialect::kSdas) {
    text += "::";
  } else if (syntax.labelColon) {
    text += ':';
  }
  return text;
}

std::string WordDirectiveFor(std::string_view byteDirective) {
  struct Pair {
    std::string_view byte, word;
  };
  static constexpr Pair kPairs[] = {{"db", "dw"}, {"defb", "defw"}, {"byte", "word"}};
  std::string_view bare = byteDirective;
  const bool dot = !bare.empty() && bare.front() == '.';
  if (dot) bare.remove_prefix(1);
  if (bare.empty()) return {};
  // The first letter decides the case of the whole result, so ".DEFB" gives ".DEFW" and "Db" gives
  // "DW".
  const bool upper = bare.front() >= 'A' && bare.front() <= 'Z';
  for (const Pair& pair : kPairs) {
    // Equal length is checked first, which keeps the index into pair.byte in range below.
    if (bare.size() != pair.byte.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < bare.size(); ++i) same = same && (bare[i] | 0x20) == pair.byte[i];
    if (!same) continue;
    std::string word = dot ? "." : "";
    for (const char c : pair.word) word += upper ? static_cast<char>(c & ~0x20) : c;
    return word;
  }
  return {};
}

}  // namespace fx::assembly
