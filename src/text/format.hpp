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

// The low 8 bits in upper-case hexadecimal, without leading zero ("0" for zero).
std::string FormatHexByte(std::int64_t value);

// The two characters of PadLeft(FormatHexByte(value), 2, "0"), 00 to FF, written to
// out[0] and out[1] without making a text: the listing's per-frame form.
void PutHexPair(std::int64_t value, char* out);

// Exactly max(width, 0) characters: left-filled with fill's first character, or
// the text's first `width` characters when it is longer.
std::string PadLeft(std::string_view text, std::int32_t width, std::string_view fill);

// max(n, 0) blanks.
std::string Blanks(std::int32_t n);

}  // namespace fx::text
