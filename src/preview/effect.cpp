/*
 * Encodes an effect's frames into the converted bytes and, from those, works out chip frames,
 * samples and WAV files. Prepare comes first: its result is what EffectSamples and EffectWav play,
 * so the sound follows the same bytes that are shown, unless the effect has held frames, which
 * then play instead. EffectWavFiles chooses names and sets aside the effects that get no file,
 * without rendering. It pairs effects and prepared by index, so both must be in the same order.
 */
#include "preview/effect.hpp"

#include "model/frame_faults.hpp"
#include "preview/wav.hpp"
#include "text/format.hpp"

namespace fx::preview {
namespace {

void Append(std::string& warning, const std::string& text) {
  if (!warning.empty()) warning += "; ";
  warning += text;
}

// `label` as a file name that names no folder and means the same everywhere.
std::string SafeFileName(const std::string& label) {
  std::string name = label.empty() ? std::string("effect") : label;
  for (char& c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    // Works byte by byte, so a character of two bytes becomes two underscores.
    if (!plain) c = '_';
  }
  return name;
}

}  // namespace

std::vector<std::uint8_t> EffectBytes(const PreviewEffect& effect, bool noise) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(model::EffectByteCount(effect.frames.size(), noise));
  for (const model::FrameRecord& frame : effect.frames) {
    const model::FrameBytes encoded = model::EncodeFrame(frame);
    bytes.push_back(encoded.a);
    bytes.push_back(encoded.b);
    if (noise) bytes.push_back(encoded.n);
  }
  // The end mark is one byte, shorter than a frame of two or three, so DecodeFrames drops it as a
  // partial frame. An effect without frames is this byte alone.
  bytes.push_back(0xFF);
  return bytes;
}

PreparedEffect Prepare(const PreviewEffect& effect, bool noise) {
  PreparedEffect prepared;
  prepared.bytes = EffectBytes(effect, noise);
  // No end mark is looked for in held frames, so a tone of 255 plays here where it would stop the
  // count below. The bytes are still made, for display.
  if (effect.held) {
    prepared.frames = *effect.held;
    prepared.played = prepared.frames.size();
    return prepared;
  }
  prepared.frames = DecodeFrames(prepared.bytes, noise);
  // Needs the same `noise` as EffectBytes, since it sets the stride. A first byte of $FF ends the
  // count, so a tone of 511 ($1FF) makes `played` smaller than the frame count.
  prepared.played = PlayedFrameCount(prepared.bytes, noise);
  return prepared;
}

std::vector<PreparedEffect> PrepareEffects(std::span<const PreviewEffect> effects, bool noise) {
  std::vector<PreparedEffect> prepared;
  prepared.reserve(effects.size());
  for (const PreviewEffect& effect : effects) prepared.push_back(Prepare(effect, noise));
  return prepared;
}

std::vector<std::string> FrameWarnings(const PreviewEffect& effect, bool noise) {
  const std::vector<model::FrameRecord>& frames = effect.frames;
  std::vector<std::string> warnings(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    for (const model::FrameFault fault : model::FrameFaultsOf(frames[i], noise)) {
      Append(warnings[i], model::FrameFaultText(fault, frames[i]));
    }
  }
  return warnings;
}

std::vector<std::string> GroupedWarnings(const PreviewEffect& effect, bool noise) {
  return model::GroupedFrameWarnings(effect.frames, noise);
}

std::vector<std::int16_t> EffectSamples(const PreparedEffect& effect, Machine machine) {
  return RenderFrames(std::span(effect.frames).first(effect.played), machine);
}

std::string LabelFileName(const std::string& label, std::string_view extension,
                          std::set<std::string>& taken) {
  // Two effects under one label still get a file each.
  const std::string stem = SafeFileName(label);
  std::string name = stem + std::string(extension);
  // The insertion both tests and claims the name. If "A.wav" and "A-2.wav" are taken, the next "A"
  // becomes "A-3.wav".
  for (int n = 2; !taken.insert(name).second; ++n) {
    name = stem + "-" + text::FormatDecimal(n) + std::string(extension);
  }
  return name;
}

WavFiles EffectWavFiles(std::span<const PreviewEffect> effects,
                        std::span<const PreparedEffect> prepared) {
  WavFiles wavs;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < effects.size() && i < prepared.size(); ++i) {
    const PreviewEffect& effect = effects[i];
    const std::size_t played = prepared[i].played;
    // Effects skipped here or below claim no name, so they cause no "-2" on a later file.
    if (played == 0) {
      wavs.silent.push_back(effect.label);
      continue;
    }
    // Dividing the limit avoids a product of frames and samples that could overflow.
    if (played > kMaxWavSamples / kSamplesPerFrame) {
      wavs.tooLong.push_back(effect.label);
      continue;
    }
    wavs.files.push_back({LabelFileName(effect.label, ".wav", taken), i});
  }
  return wavs;
}

std::string EffectWav(const PreparedEffect& effect, Machine machine) {
  return WavFile(EffectSamples(effect, machine), kSampleRate);
}

}  // namespace fx::preview
