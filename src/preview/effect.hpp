// One effect as the preview shows and plays it: its converted bytes, what a
// converter warns about in its frames, and its sound, each worked out once.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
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
  // For an effect of a bank: its frames as a player of banks plays them, every one (no end
  // mark but the bank's own), which are played and plotted instead of the bytes' frames.
  std::optional<std::vector<ChipFrame>> held = std::nullopt;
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

// What the page and the sound files need of one effect, made once from its frames.
struct PreparedEffect {
  // The converted bytes, closing $FF included.
  std::vector<std::uint8_t> bytes;
  // Every whole frame of those bytes as the player writes it to the chip.
  std::vector<ChipFrame> frames;
  // How many of them play: those before the first end mark.
  std::size_t played = 0;
};

// The effect's bytes and chip frames, with or without the noise byte.
PreparedEffect Prepare(const PreviewEffect& effect, bool noise);

// Prepare for every effect, in order.
std::vector<PreparedEffect> PrepareEffects(std::span<const PreviewEffect> effects, bool noise);

// One text per whole frame of the effect: empty, or what a converter warns about
// in it, in the command line's words ("; "-separated).
std::vector<std::string> FrameWarnings(const PreviewEffect& effect, bool noise);

// The command line's warnings about the effect's frames, one per kind
// ("frame 4: ... (and 59 more frames)").
std::vector<std::string> GroupedWarnings(const PreviewEffect& effect, bool noise);

// The effect as the player plays it on `machine`, kSampleRate samples per second.
std::vector<std::int16_t> EffectSamples(const PreparedEffect& effect, Machine machine);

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

// The file name of an effect named after its label with `extension` (".wav"): letters,
// digits, "_" and "-" kept, anything else "_"; a name in `taken` gets "-2", "-3"... and
// the name given is added to `taken`.
std::string LabelFileName(const std::string& label, std::string_view extension,
                          std::set<std::string>& taken);

// The WAV files of `effects` (`prepared` holds each one's Prepare, in order); those
// with nothing to play or too long get none. Nothing is rendered yet: EffectWav
// makes each file's bytes, one at a time.
WavFiles EffectWavFiles(std::span<const PreviewEffect> effects,
                        std::span<const PreparedEffect> prepared);

// The WAV file of one effect that EffectWavFiles names, played on `machine`.
std::string EffectWav(const PreparedEffect& effect, Machine machine);

}  // namespace fx::preview
