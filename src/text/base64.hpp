// Base64: decoding with the converter's own rules for malformed text, and standard
// encoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fx::text {

// Decodes the first `sourceLength` characters of `source` into `destination`, in
// groups of four characters; every character takes a place, those outside the
// alphabet count as 0, and "=" pads only in a group's third or fourth place.
// Writes at most `capacity` bytes, then a zero byte (the destination must hold
// capacity + 1 bytes). Returns the bytes written, or 0 when the length is not a
// positive multiple of four (the whole groups are still written).
std::int32_t Base64Decode(const char* source, std::int32_t sourceLength, std::uint8_t* destination,
                          std::int32_t capacity);

// `bytes` as standard Base64 (RFC 4648: "+", "/", "=" padding, no line breaks).
std::string Base64Encode(std::span<const std::uint8_t> bytes);

// Largest piece of source that Base64DecodeText hands to one Base64Decode call: the
// largest multiple of four that a 32-bit count holds.
inline constexpr std::int32_t kBase64LargestPiece = INT32_MAX / 4 * 4;

// Base64Decode of a text of any length into `capacity` bytes, then a zero byte: its whole
// groups go to Base64Decode in pieces of at most `piece` characters (rounded down to whole
// groups), so no count wraps. Gives what one call would, where one call can be made.
std::int64_t Base64DecodeText(std::string_view source, std::uint8_t* destination,
                              std::int64_t capacity, std::int32_t piece = kBase64LargestPiece);

}  // namespace fx::text
