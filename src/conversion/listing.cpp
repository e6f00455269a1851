#include "conversion/listing.hpp"

#include <string>

#include "platform/dialog_answers.hpp"
#include "text/format.hpp"

namespace fx::conversion {

void WriteEffectListing(platform::TextFile* file, std::string_view name, std::int32_t number,
                        const FrameList& frames, std::int32_t noiseAnswer) {
  std::string line = ";";
  line.append(name);
  platform::WriteLine(file, line);
  platform::WriteText(file, "EFECTO" + text::FormatDecimal(number) + ":\t");

  // Each frame's pieces are filled in place: no text is built per frame.
  char bytesPiece[] = "DB $00, $00";
  char noisePiece[] = ", $00";
  for (const FrameRecord& frame : frames) {
    const FrameBytes bytes = EncodeFrame(frame);
    text::PutHexPair(bytes.a, bytesPiece + 4);
    text::PutHexPair(bytes.b, bytesPiece + 9);
    platform::WriteText(file, {bytesPiece, sizeof bytesPiece - 1});
    if (noiseAnswer == platform::kIdYes) {
      text::PutHexPair(bytes.n, noisePiece + 3);
      platform::WriteLine(file, {noisePiece, sizeof noisePiece - 1});
    } else {
      platform::WriteLine(file, {});
    }
    platform::WriteText(file, "\t\t\t");
  }
  platform::WriteLine(file, "DB $FF");
}

}  // namespace fx::conversion
