// Conversions from the parser's UTF-8 into the tree's 8-bit texts, and the detection of a
// file's line ends on its raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fx::xml {

// Converts character data: LF becomes CR LF for kLineEndCrLf and CR for kLineEndCr, other
// bytes below 0x80 are copied, a two-byte sequence gives the low 8 bits of its code point,
// longer sequences (and bytes that start none) give a blank. Writes into `destination`
// (2 * length bytes suffice; none just counts) and returns the bytes written.
std::size_t ConvertText(const char* source, std::size_t length, std::int32_t lineEnd,
                        char* destination);

// Converts a name or raw markup: characters up to U+00FF give their byte, every other
// character (and each byte that starts none) gives "?"; line ends are kept. Writes into
// `destination` (length bytes suffice; none just counts) and returns the bytes written.
std::size_t ConvertName(const char* source, std::size_t length, char* destination);

// The line end that a piece of raw file bytes shows first: kLineEndCrLf, kLineEndLf,
// kLineEndCr, or kLineEndNone. A piece with 5 or more zero bytes is scanned by 16-bit
// little-endian units, others by bytes; a leading LF is skipped and the last byte or unit
// is not looked at.
std::int32_t DetectLineEnd(const void* bytes, std::size_t count);

}  // namespace fx::xml
