#include "conversion/listing.hpp"

#include <string>

#include "platform/dialog_answers.hpp"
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
    const FrameBytes bytes = EncodeFrame(frame);
    platform::WriteText(file, "DB $" + HexPair(bytes.a) + ", $" + HexPair(bytes.b));
    if (noiseAnswer == platform::kIdYes) {
      platform::WriteLine(file, ", $" + HexPair(bytes.n));
    } else {
      platform::WriteLine(file, {});
    }
    platform::WriteText(file, "\t\t\t");
  }
  platform::WriteLine(file, "DB $FF");
}

}  // namespace fx::conversion
