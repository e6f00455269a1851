#include "xml/convert.hpp"

#include <cstring>

#include "xml/document.hpp"

namespace fx::xml {
namespace {

// Bytes of the UTF-8 sequence that `lead` starts: 1 to 4, or 0 when it starts none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The code point of a complete two-byte sequence.
unsigned TwoByteCodePoint(const unsigned char* bytes) {
  return ((bytes[0] & 0x1Fu) << 6) | (bytes[1] & 0x3Fu);
}

// Steps over the sequence at `at`: its length, cut short at the end of the data, and at
// least 1.
std::size_t Step(std::size_t sequence, std::size_t at, std::size_t length) {
  if (sequence == 0) return 1;
  return sequence < length - at ? sequence : length - at;
}

}  // namespace

std::size_t ConvertText(const char* source, std::size_t length, std::int32_t lineEnd,
                        char* destination) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  std::size_t written = 0;
  const auto put = [&](unsigned char byte) {
    if (destination != nullptr) destination[written] = static_cast<char>(byte);
    ++written;
  };
  std::size_t at = 0;
  while (at < length) {
    // Runs of ASCII other than LF, nearly all of a file's text, are copied as they are.
    if (destination != nullptr) {
      while (at < length && bytes[at] < 0x80 && bytes[at] != 0x0A) {
        destination[written++] = static_cast<char>(bytes[at++]);
      }
      if (at == length) break;
    }
    const unsigned char lead = bytes[at];
    if (lead == 0x0A) {
      if (lineEnd == kLineEndCrLf) {
        put(0x0D);
        put(0x0A);
      } else {
        put(lineEnd == kLineEndCr ? 0x0D : 0x0A);
      }
      ++at;
      continue;
    }
    const std::size_t sequence = SequenceLength(lead);
    const std::size_t step = Step(sequence, at, length);
    if (sequence == 1) {
      put(lead);
    } else if (sequence == 2 && step == 2) {
      put(static_cast<unsigned char>(TwoByteCodePoint(bytes + at) & 0xFFu));
    } else {
      put(0x20);
    }
    at += step;
  }
  return written;
}

std::size_t ConvertName(const char* source, std::size_t length, char* destination) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(source);
  std::size_t written = 0;
  std::size_t at = 0;
  while (at < length) {
    const unsigned char lead = bytes[at];
    const std::size_t sequence = SequenceLength(lead);
    const std::size_t step = Step(sequence, at, length);
    unsigned char out = '?';
    if (sequence == 1) {
      out = lead;
    } else if (sequence == 2 && step == 2) {
      const unsigned codePoint = TwoByteCodePoint(bytes + at);
      if (codePoint <= 0xFF) out = static_cast<unsigned char>(codePoint);
    }
    if (destination != nullptr) destination[written] = static_cast<char>(out);
    ++written;
    at += step;
  }
  return written;
}

std::int32_t DetectLineEnd(const void* bytes, std::size_t count) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  const unsigned char* end = data + count;
  // Only whether there are at least 5 zero bytes matters.
  int zeros = 0;
  for (const unsigned char* at = data; zeros < 5 && at < end; ++at, ++zeros) {
    at = static_cast<const unsigned char*>(std::memchr(at, 0, static_cast<std::size_t>(end - at)));
    if (at == nullptr) break;
  }

  if (zeros < 5) {
    // By bytes: the first CR or LF from the start (after a leading LF) up to the last byte.
    const std::size_t start = count > 0 && data[0] == 0x0A ? 1 : 0;
    if (count < start + 2) return kLineEndNone;
    const std::size_t span = count - 1 - start;
    const auto* cr = static_cast<const unsigned char*>(std::memchr(data + start, 0x0D, span));
    const auto* lf = static_cast<const unsigned char*>(std::memchr(data + start, 0x0A, span));
    if (cr != nullptr && (lf == nullptr || cr < lf)) {
      return cr[1] == 0x0A ? kLineEndCrLf : kLineEndCr;
    }
    return lf != nullptr ? kLineEndLf : kLineEndNone;
  }

  // By 16-bit little-endian units.
  const std::size_t units = count / 2;
  const auto unit = [data](std::size_t i) -> unsigned {
    return data[2 * i] | (static_cast<unsigned>(data[2 * i + 1]) << 8);
  };
  for (std::size_t i = units > 0 && unit(0) == 0x0A ? 1 : 0; i + 1 < units; ++i) {
    const unsigned current = unit(i);
    if (current == 0x0D) return unit(i + 1) == 0x0A ? kLineEndCrLf : kLineEndCr;
    if (current == 0x0A) return kLineEndLf;
  }
  return kLineEndNone;
}

}  // namespace fx::xml
