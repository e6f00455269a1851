// Base64: decoding with the converter's own rules for malformed text, and standard
// encoding.
#pragma once

#include <cstdint>
#include <span>
#include <string>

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

}  // namespace fx::text
