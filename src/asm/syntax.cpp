#include "asm/syntax.hpp"

namespace fx::assembly {

Syntax DefaultSyntax(Dialect dialect) {
  Syntax syntax;
  syntax.dialect = dialect;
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
  do {
    number.insert(number.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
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
      // A leading letter would read as a name.
      return (number.front() > '9' ? "0" : "") + number + "h";
  }
  return number;
}

std::string_view LineEndText(LineEnd lineEnd) {
  return lineEnd == LineEnd::kCrLf ? "\r\n" : "\n";
}

std::string LabelDefinition(const Syntax& syntax, std::string_view label) {
  std::string text(label);
  text += syntax.dialect == Dialect::kSdas ? "::" : ":";
  return text;
}

std::string WordDirectiveFor(std::string_view byteDirective) {
  std::string word(byteDirective);
  if (word.empty()) return {};
  const bool upper = word.back() >= 'A' && word.back() <= 'Z';
  const auto ends = [&](std::string_view tail) {
    if (word.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
      const char c = word[word.size() - tail.size() + i];
      if ((c | 0x20) != tail[i]) return false;
    }
    return true;
  };
  if (ends("byte")) {
    word.replace(word.size() - 4, 4, upper ? "WORD" : "word");
  } else if (ends("b")) {
    word.back() = upper ? 'W' : 'w';
  } else {
    return {};
  }
  return word;
}

}  // namespace fx::assembly
