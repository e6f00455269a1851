// Conversions from the parser's UTF-8 into the tree's 8-bit texts, and the detection of a
// file's line ends on its raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "xml/document.hpp"

namespace fx::xml {

// Converts character data: LF becomes CR LF for kLineEndCrLf and CR for kLineEndCr, other
// bytes below 0x80 are copied, a two-byte sequence gives the low 8 bits of its code point,
// longer sequences (and bytes that start none) give a blank. Writes into `destination`
// (2 * length bytes suffice; none just counts) and returns the bytes written.
std::size_t ConvertText(const char* source, std::size_t length, std::int32_t lineEnd,
                        char* destination);

namespace detail {

// Whether none of the bytes of `word` is LF or 0x80 and above: such bytes are copied as
// they are. (A zero byte of word ^ 0x0A.. is an LF; the test for one is exact.)
template <typename Word>
constexpr bool AllPlain(Word word) {
  constexpr Word kOnes = static_cast<Word>(~Word{0}) / 0xFF;
  const Word lineFeeds = word ^ (kOnes * 0x0A);
  return static_cast<Word>((((lineFeeds - kOnes) & ~lineFeeds) | word) & (kOnes * 0x80)) == 0;
}

template <typename Word>
Word LoadWord(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace detail

// ConvertText into `destination` (2 * length bytes suffice), giving the end of what was
// written. Inline for the loader's many short pieces: plain ASCII goes four bytes at a
// time, LF is turned into the line end, and the first byte of 0x80 or more hands the rest
// to ConvertText, which is told in `wide` when given (only then can a zero byte be written).
inline char* ConvertTextInto(const char* source, std::size_t length, std::int32_t lineEnd,
                             char* destination, bool* wide = nullptr) {
  const char* const end = source + length;
  for (;;) {
    // Four bytes at a time: the masks fit in instructions, not registers.
    while (end - source >= 4) {
      const auto word = detail::LoadWord<std::uint32_t>(source);
      if (!detail::AllPlain(word)) break;
      std::memcpy(destination, &word, 4);
      source += 4;
      destination += 4;
    }
    if (source == end) return destination;
    const auto byte = static_cast<unsigned char>(*source);
    if (byte >= 0x80) {
      if (wide != nullptr) *wide = true;
      return destination +
             ConvertText(source, static_cast<std::size_t>(end - source), lineEnd, destination);
    }
    ++source;
    if (byte != 0x0A) {
      *destination++ = static_cast<char>(byte);
    } else if (lineEnd == kLineEndCrLf) {
      *destination++ = 0x0D;
      *destination++ = 0x0A;
    } else {
      *destination++ = lineEnd == kLineEndCr ? 0x0D : 0x0A;
    }
  }
}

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
