// Number and text conversions that the effect reader and the listing depend on.
// Every function is pure and total: malformed input has a defined result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fx::text {

// Reads a leading integer: blanks and TABs skipped, one sign, "$" hex or "%" binary
// prefix, digits up to the first non-digit; wraps modulo 2^64; 0 when there is none.
std::int64_t ParseInteger(std::string_view text);

// Plain decimal digits, "-" before negative values; no grouping or padding.
std::string FormatDecimal(std::int64_t value);

// The upper-case hexadecimal digits.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// The low 8 bits as two upper-case hexadecimal digits, 00 to FF, written to out[0] and
// out[1] without making a text: the listing's per-frame form. Inline: every frame of every
// text form takes it two or three times.
inline void PutHexPair(std::int64_t value, char* out) {
  const auto byte = static_cast<unsigned>(static_cast<std::uint64_t>(value) & 0xFF);
  out[0] = kHexDigits[byte >> 4];
  out[1] = kHexDigits[byte & 0xF];
}

// How messages show a name (a path, an argument): as it is when it is valid UTF-8 without
// control characters; else quoted as coreutils quotes such names for the shell ('a'$'\n''b',
// each control character and each byte that is not UTF-8 written as an escape), so that a
// message is one line of valid UTF-8 whatever the name.
std::string QuotedName(std::string_view name);

}  // namespace fx::text
