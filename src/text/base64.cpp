#include "text/base64.hpp"

#include <algorithm>
#include <array>

namespace fx::text {
namespace {

// 6-bit values by character code; every code outside the alphabet is 0,
// including 128 to 255.
constexpr std::array<std::uint8_t, 256> MakeValues() {
  std::array<std::uint8_t, 256> values{};
  for (int i = 0; i < 26; ++i) {
    values[static_cast<std::size_t>('A' + i)] = static_cast<std::uint8_t>(i);
    values[static_cast<std::size_t>('a' + i)] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i)
    values[static_cast<std::size_t>('0' + i)] = static_cast<std::uint8_t>(52 + i);
  values['+'] = 62;
  values['/'] = 63;
  return values;
}
constexpr std::array<std::uint8_t, 256> kValues = MakeValues();

constexpr const char* kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned ValueOf(char c) {
  return kValues[static_cast<unsigned char>(c)];
}

}  // namespace

std::int32_t Base64Decode(const char* source, std::int32_t sourceLength, std::uint8_t* destination,
                          std::int32_t capacity) {
  if (capacity < 0) return 0;
  std::int32_t written = 0;
  auto put = [&](unsigned byte) {
    if (written < capacity) destination[written++] = static_cast<std::uint8_t>(byte);
  };

  const std::int32_t groups = sourceLength > 0 ? sourceLength / 4 : 0;
  for (std::int32_t g = 0; g < groups && written < capacity; ++g) {
    const char* c = source + 4 * g;
    const unsigned s1 = ValueOf(c[0]);
    const unsigned s2 = ValueOf(c[1]);
    put(s1 * 4 + s2 / 16);
    if (c[2] == '=') continue;
    const unsigned s3 = ValueOf(c[2]);
    put((s2 % 16) * 16 + s3 / 4);
    if (c[3] == '=') continue;
    put((s3 % 4) * 64 + ValueOf(c[3]));
  }
  destination[written] = 0;
  return sourceLength > 0 && sourceLength % 4 == 0 ? written : 0;
}

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) |
                                (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += left > 2 ? kAlphabet[group & 0x3F] : '=';
  }
  return out;
}

std::int64_t Base64DecodeText(std::string_view source, std::uint8_t* destination,
                              std::int64_t capacity, std::int32_t piece) {
  if (capacity < 0) return 0;
  const std::size_t step = static_cast<std::size_t>(std::max(piece / 4, 1)) * 4;
  const std::size_t whole = source.size() / 4 * 4;
  std::int64_t written = 0;
  std::size_t at = 0;
  do {
    // A piece gives at most 3/4 of its length, so a room cut to 32 bits never stops it
    // early: only the real capacity does.
    const auto length = static_cast<std::int32_t>(std::min(whole - at, step));
    const auto room =
        static_cast<std::int32_t>(std::min<std::int64_t>(capacity - written, INT32_MAX));
    written += Base64Decode(source.data() + at, length, destination + written, room);
    at += static_cast<std::size_t>(length);
  } while (at < whole && written < capacity);
  return source.size() % 4 == 0 ? written : 0;
}

}  // namespace fx::text
