#include "conversion/listing.hpp"

#include <cstring>
#include <string>

#include "platform/dialog_answers.hpp"
#include "text/format.hpp"

namespace fx::conversion {

void WriteEffectListing(platform::TextFile* file, std::string_view name, std::int32_t number,
                        const model::FrameList& frames, std::int32_t noiseAnswer) {
  std::string line = ";";
  line.append(name);
  platform::WriteLine(file, line);
  platform::WriteText(file, "EFECTO" + text::FormatDecimal(number) + ":\t");

  // Each frame's line is filled in place, no text built per frame: the bytes piece, the
  // noise piece, the line end and the next line's indent, which go into the buffer in one
  // copy when they fit and otherwise piece by piece, as the buffer's rules have them.
  char frameLine[] = "DB $00, $00, $00\r\n\t\t\t";
  constexpr std::size_t kBytesPiece = sizeof "DB $00, $00" - 1;
  const bool noise = noiseAnswer == platform::kIdYes;
  const std::size_t noiseLength = noise ? sizeof ", $00" - 1 : 0;
  // Without the noise piece the line end follows the bytes piece at once.
  if (!noise) std::memcpy(frameLine + kBytesPiece, "\r\n\t\t\t", 5);
  const std::string_view whole(frameLine, kBytesPiece + noiseLength + 5);
  for (const model::FrameRecord& frame : frames) {
    const model::FrameBytes bytes = model::EncodeFrame(frame);
    text::PutHexPair(bytes.a, frameLine + 4);
    text::PutHexPair(bytes.b, frameLine + 9);
    if (noise) text::PutHexPair(bytes.n, frameLine + 14);
    if (file != nullptr && file->TryWriteInBuffer(whole)) continue;
    platform::WriteText(file, whole.substr(0, kBytesPiece));
    platform::WriteLine(file, whole.substr(kBytesPiece, noiseLength));
    platform::WriteText(file, "\t\t\t");
  }
  platform::WriteLine(file, "DB $FF");
}

}  // namespace fx::conversion
