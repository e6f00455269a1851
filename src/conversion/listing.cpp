#include "conversion/listing.hpp"

#include <string>

#include "platform/dialogs.hpp"
#include "text/format.hpp"

namespace fx::conversion {
namespace {

// Two upper-case hex digits of the value's low byte.
std::string HexPair(std::int64_t value) {
  return text::PadLeft(text::FormatHexByte(value), 2, "0");
}

}  // namespace

void WriteEffectListing(platform::TextFile* file, std::string_view name, std::int32_t number,
                        const FrameList& frames, std::int32_t noiseAnswer) {
  std::string line = ";";
  line.append(name);
  platform::WriteLine(file, line);
  platform::WriteText(file, "EFECTO" + text::FormatDecimal(number) + ":\t");

  for (const FrameRecord& frame : frames) {
    // The high part of the tone shares byte B with the volume; the carry out of
    // its eighth bit is lost when the low byte is written.
    const std::int32_t q = frame.frequency / 256;
    const std::int32_t a = frame.frequency % 256;
    const std::int32_t b = frame.volume + 16 * q;
    platform::WriteText(file, "DB $" + HexPair(a) + ", $" + HexPair(b));
    if (noiseAnswer == platform::kIdYes) {
      platform::WriteLine(file, ", $" + HexPair(frame.noise & 0x1F));
    } else {
      platform::WriteLine(file, {});
    }
    platform::WriteText(file, "\t\t\t");
  }
  platform::WriteLine(file, "DB $FF");
}

}  // namespace fx::conversion
