// The Z80 assembler listing of one effect.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/frames.hpp"
#include "platform/text_file.hpp"

namespace fx::conversion {

// Writes ";name", the label "EFECTO<number>:" and TAB, one "DB" line per frame
// (with the noise column only when noiseAnswer is kIdYes, 6) and "DB $FF".
void WriteEffectListing(platform::TextFile* file, std::string_view name, std::int32_t number,
                        const model::FrameList& frames, std::int32_t noiseAnswer);

}  // namespace fx::conversion
