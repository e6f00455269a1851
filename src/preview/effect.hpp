// One effect as the preview shows and plays it: its converted bytes, what a
// converter warns about in its frames, and its sound.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "conversion/frames.hpp"
#include "preview/chip.hpp"

namespace fx::preview {

// An effect to preview.
struct PreviewEffect {
  // The name as read, Windows-1252.
  std::string name;
  // The label its data is listed under ("EFECTO0").
  std::string label;
  // The frames as read; their bytes are made as the conversion makes them.
  std::vector<conversion::FrameRecord> frames;
  // Or the converted bytes themselves (A, B and with noise C per frame, then
  // $FF), taken instead of `frames` when not empty.
  std::vector<std::uint8_t> bytes;
};

// The data options of the conversion that the preview follows.
struct PreviewOptions {
  // The noise byte is part of every frame.
  bool noise = true;
  // The machine whose chip clock plays the effect.
  Machine machine = Machine::kMsx;
};

// The effect's converted bytes, closing $FF included.
std::vector<std::uint8_t> EffectBytes(const PreviewEffect& effect, bool noise);

// One text per whole frame of the effect: empty, or what a converter warns about
// in it ("; "-separated): a first byte $FF, which the player takes for the end;
// and, when the frames as read are known, a volume above 15, a tone above 4095,
// a noise value above 31 (with noise only).
std::vector<std::string> FrameWarnings(const PreviewEffect& effect, bool noise);

// The effect as the player plays it, kSampleRate samples per second.
std::vector<std::int16_t> EffectSamples(const PreviewEffect& effect, const PreviewOptions& options);

// A file to write.
struct OutputFile {
  // A plain file name, no folder: letters, digits, "_", "-" and ".".
  std::string name;
  // The file's bytes.
  std::string bytes;
};

// One WAV file per effect, named after its label ("EFECTO0.wav").
std::vector<OutputFile> EffectWavFiles(std::span<const PreviewEffect> effects,
                                       const PreviewOptions& options);

}  // namespace fx::preview
