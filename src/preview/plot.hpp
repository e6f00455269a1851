// The plot of one effect's frames, as an inline SVG element.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "preview/chip.hpp"

namespace fx::preview {

// An <svg> element in three bands over the frames: volume (0 to 15), pitch (the
// tone's frequency, higher up for higher notes, with the band's top and bottom in
// Hz and as note names) and noise period (0 to 31, frames with noise mixed in
// only; "no noise data" without `withNoise`), over a time axis in seconds. Frames
// with a non-empty `warnings` text are marked, that text as their tooltip; frames
// from `played` on are shaded as not played. Needs no script and no style sheet;
// the page's script draws the same markup for the cards it makes.
std::string EffectPlot(std::span<const ChipFrame> frames, std::span<const std::string> warnings,
                       std::size_t played, bool withNoise, Machine machine);

// `value` with a comma between thousands: "20,000".
std::string Thousands(std::int64_t value);

// A frequency to a tenth of a hertz: "1,789.8 Hz".
std::string Hertz(double frequency);

// The nearest note's name, octave 4 holding A at 440 Hz: "A4", "C#6".
std::string NoteName(double frequency);

// A length of `frames` at 50 a second: "1.28 s", "2 s".
std::string FrameSeconds(std::size_t frames);

}  // namespace fx::preview
