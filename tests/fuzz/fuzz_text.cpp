// Base64 decoding into a buffer with guard bytes after its capacity plus the zero byte,
// in one call and in pieces; integer parsing, and the listing's hex digits read back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "text/base64.hpp"
#include "text/format.hpp"

namespace {

constexpr std::size_t kGuard = 32;
constexpr std::uint8_t kGuardByte = 0xA5;

// The guard bytes after `used` bytes of `buffer` are untouched.
bool GuardsHold(const std::vector<std::uint8_t>& buffer, std::size_t used) {
  for (std::size_t i = used; i < buffer.size(); ++i) {
    if (buffer[i] != kGuardByte) return false;
  }
  return true;
}

void CheckBase64(std::string_view source, std::int32_t capacity) {
  // Only the capacity and the zero byte may be written: the decoder promises to stay in
  // them whatever the source, though the effect reader always gives room enough.
  const std::size_t used = static_cast<std::size_t>(capacity) + 1;
  std::vector<std::uint8_t> whole(used + kGuard, kGuardByte);
  const std::int32_t result = fx::text::Base64Decode(
      source.data(), static_cast<std::int32_t>(source.size()), whole.data(), capacity);
  Require(GuardsHold(whole, used));
  Require(result >= 0 && result <= capacity);
  Require(result <= static_cast<std::int32_t>(source.size() / 4 * 3));
  Require(result == 0 || source.size() % 4 == 0);
  if (result > 0) Require(whole[static_cast<std::size_t>(result)] == 0);

  std::vector<std::uint8_t> pieces(used + kGuard, kGuardByte);
  const std::int32_t piece = static_cast<std::int32_t>(source.size() % 13) + 1;
  Require(fx::text::Base64DecodeText(source, pieces.data(), capacity, piece) == result);
  Require(pieces == whole);
}

void CheckIntegers(std::string_view text) {
  const std::int64_t value = fx::text::ParseInteger(text);
  Require(fx::text::ParseInteger(fx::text::FormatDecimal(value)) == value);
  char pair[3] = {};
  fx::text::PutHexPair(value, pair);
  Require(fx::text::ParseInteger(std::string("$") + pair) == (value & 0xFF));
}

}  // namespace

// The first byte picks the capacity (up to 255, so short and exact fits both come up);
// the rest is the Base64 source and the text to parse.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  CheckBase64(rest, data[0]);
  CheckBase64(rest, static_cast<std::int32_t>(rest.size() / 4 * 3));
  CheckIntegers(rest);
  return 0;
}
