// One effect as the preview shows and plays it: its converted bytes, what a
// converter warns about in its frames, and its sound.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/frames.hpp"
#include "preview/chip.hpp"

namespace fx::preview {

// An effect to preview.
struct PreviewEffect {
  // The name as read, Windows-1252.
  std::string name;
  // The label its data is listed under ("EFECTO0").
  std::string label;
  // The frames as read; their bytes are made as the conversion makes them.
  std::vector<model::FrameRecord> frames;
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

// The frames as read, or for an effect given as bytes the frames those bytes hold.
std::vector<model::FrameRecord> EffectFrames(const PreviewEffect& effect, bool noise);

// One text per whole frame of the effect: empty, or what a converter warns about
// in it, in the command line's words ("; "-separated).
std::vector<std::string> FrameWarnings(const PreviewEffect& effect, bool noise);

// The command line's warnings about the effect's frames, one per kind
// ("frame 4: ... (and 59 more frames)").
std::vector<std::string> GroupedWarnings(const PreviewEffect& effect, bool noise);

// The effect as the player plays it, kSampleRate samples per second.
std::vector<std::int16_t> EffectSamples(const PreviewEffect& effect, const PreviewOptions& options);

// A WAV file to write.
struct WavName {
  // A plain file name, no folder: letters, digits, "_", "-" and ".".
  std::string name;
  // The effect it holds, by its place in the list.
  std::size_t effect = 0;
};

// The WAV files of a set of effects.
struct WavFiles {
  // One file per effect that plays, named after its label ("EFECTO0.wav").
  std::vector<WavName> files;
  // The labels of the effects with nothing to play (no frames, or an end mark first).
  std::vector<std::string> silent;
  // The labels of the effects whose sound would not fit a WAV file's 4 GiB.
  std::vector<std::string> tooLong;
};

// The WAV files of `effects`; those with nothing to play or too long get none.
// Nothing is rendered yet: EffectWav makes each file's bytes, one at a time.
WavFiles EffectWavFiles(std::span<const PreviewEffect> effects, const PreviewOptions& options);

// The WAV file of one effect that EffectWavFiles names.
std::string EffectWav(const PreviewEffect& effect, const PreviewOptions& options);

}  // namespace fx::preview
