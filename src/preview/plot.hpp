// The plot of one effect's frames, as an inline SVG element.
#pragma once

#include <span>
#include <string>

#include "preview/chip.hpp"

namespace fx::preview {

// An <svg> element in three bands over the frames: volume (0 to 15), tone period
// (0 to the effect's highest, at least 15) and noise period (0 to 31, frames with
// noise mixed in only; "no noise data" without `withNoise`). Frames with a
// non-empty `warnings` text are marked, that text as their tooltip; frames from
// `played` on are shaded as not played. Needs no script and no style sheet.
std::string EffectPlot(std::span<const ChipFrame> frames, std::span<const std::string> warnings,
                       std::size_t played, bool withNoise);

}  // namespace fx::preview
