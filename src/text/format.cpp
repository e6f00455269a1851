#include "text/format.hpp"

#include <algorithm>

namespace fx::text {
namespace {

// The value of `c` as a digit of `base`, or -1.
int DigitValue(char c, std::uint64_t base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  }
  return value >= 0 && static_cast<std::uint64_t>(value) < base ? value : -1;
}

}  // namespace

std::int64_t ParseInteger(std::string_view text) {
  // A text that starts with a digit, as every tone does, needs no test for blanks, sign or
  // prefix.
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  std::uint64_t plain = 0;
  for (; p != end; ++p) {
    const auto digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
    if (digit > 9) break;
    plain = plain * 10 + digit;
  }
  if (p != begin || text.empty()) return static_cast<std::int64_t>(plain);

  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;

  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }

  std::uint64_t base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  }

  // Unsigned arithmetic wraps modulo 2^64, as the format requires.
  std::uint64_t value = 0;
  if (base == 10) {
    // Decimal, by far the most common, without the letter digits' tests.
    for (; i < text.size(); ++i) {
      const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[i]) - '0');
      if (digit > 9) break;
      value = value * 10 + digit;
    }
  } else {
    for (; i < text.size(); ++i) {
      const int digit = DigitValue(text[i], base);
      if (digit < 0) break;
      value = value * base + static_cast<std::uint64_t>(digit);
    }
  }
  if (negative) value = 0 - value;
  return static_cast<std::int64_t>(value);
}

std::string FormatDecimal(std::int64_t value) {
  // The magnitude as unsigned, so that the most negative value prints in full.
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) magnitude = 0 - magnitude;
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  std::string result;
  if (value < 0) result.push_back('-');
  while (count > 0) result.push_back(digits[--count]);
  return result;
}

}  // namespace fx::text
