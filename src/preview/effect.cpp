#include "preview/effect.hpp"

#include <set>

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
    if (!plain) c = '_';
  }
  return name;
}

}  // namespace

std::vector<std::uint8_t> EffectBytes(const PreviewEffect& effect, bool noise) {
  if (!effect.bytes.empty()) return effect.bytes;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(model::EffectByteCount(effect.frames.size(), noise));
  for (const model::FrameRecord& frame : effect.frames) {
    const model::FrameBytes encoded = model::EncodeFrame(frame);
    bytes.push_back(encoded.a);
    bytes.push_back(encoded.b);
    if (noise) bytes.push_back(encoded.n);
  }
  bytes.push_back(0xFF);
  return bytes;
}

std::vector<model::FrameRecord> EffectFrames(const PreviewEffect& effect, bool noise) {
  if (effect.bytes.empty()) return {effect.frames.begin(), effect.frames.end()};
  std::vector<model::FrameRecord> frames;
  for (const ChipFrame& frame : DecodeFrames(effect.bytes, noise)) {
    frames.push_back({frame.tone, frame.volume, frame.noise});
  }
  return frames;
}

std::vector<std::string> FrameWarnings(const PreviewEffect& effect, bool noise) {
  const std::vector<model::FrameRecord> frames = EffectFrames(effect, noise);
  std::vector<std::string> warnings(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    for (const model::FrameFault fault : model::FrameFaultsOf(frames[i], noise)) {
      Append(warnings[i], model::FrameFaultText(fault, frames[i]));
    }
  }
  return warnings;
}

std::vector<std::string> GroupedWarnings(const PreviewEffect& effect, bool noise) {
  return model::GroupedFrameWarnings(EffectFrames(effect, noise), noise);
}

std::vector<std::int16_t> EffectSamples(const PreviewEffect& effect,
                                        const PreviewOptions& options) {
  const std::vector<std::uint8_t> bytes = EffectBytes(effect, options.noise);
  std::vector<ChipFrame> frames = DecodeFrames(bytes, options.noise);
  frames.resize(PlayedFrameCount(bytes, options.noise));
  return RenderFrames(frames, options.machine);
}

WavFiles EffectWavFiles(std::span<const PreviewEffect> effects, const PreviewOptions& options) {
  WavFiles wavs;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < effects.size(); ++i) {
    const PreviewEffect& effect = effects[i];
    const std::vector<std::uint8_t> bytes = EffectBytes(effect, options.noise);
    const std::size_t played = PlayedFrameCount(bytes, options.noise);
    if (played == 0) {
      wavs.silent.push_back(effect.label);
      continue;
    }
    if (played > kMaxWavSamples / kSamplesPerFrame) {
      wavs.tooLong.push_back(effect.label);
      continue;
    }
    // Two effects under one label still get a file each.
    const std::string stem = SafeFileName(effect.label);
    std::string name = stem + ".wav";
    for (int n = 2; !taken.insert(name).second; ++n) {
      name = stem + "-" + text::FormatDecimal(n) + ".wav";
    }
    wavs.files.push_back({name, i});
  }
  return wavs;
}

std::string EffectWav(const PreviewEffect& effect, const PreviewOptions& options) {
  return WavFile(EffectSamples(effect, options), kSampleRate);
}

}  // namespace fx::preview
