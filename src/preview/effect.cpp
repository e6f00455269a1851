#include "preview/effect.hpp"

#include <set>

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
  bytes.reserve(effect.frames.size() * 3 + 1);
  for (const conversion::FrameRecord& frame : effect.frames) {
    const conversion::FrameBytes encoded = conversion::EncodeFrame(frame);
    bytes.push_back(encoded.a);
    bytes.push_back(encoded.b);
    if (noise) bytes.push_back(encoded.n);
  }
  bytes.push_back(0xFF);
  return bytes;
}

std::vector<std::string> FrameWarnings(const PreviewEffect& effect, bool noise) {
  const std::vector<std::uint8_t> bytes = EffectBytes(effect, noise);
  const std::size_t stride = noise ? 3 : 2;
  std::vector<std::string> warnings(bytes.size() / stride);
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (bytes[i * stride] == 0xFF) Append(warnings[i], "first byte $FF: the player ends here");
  }
  if (!effect.bytes.empty()) return warnings;
  for (std::size_t i = 0; i < warnings.size() && i < effect.frames.size(); ++i) {
    const conversion::FrameRecord& frame = effect.frames[i];
    const conversion::FrameFaults faults = conversion::CheckFrame(frame, noise);
    if (faults.volume) {
      Append(warnings[i],
             "volume " + text::FormatDecimal(frame.volume) + " above 15 spills into the tone");
    }
    if (faults.tone) {
      Append(warnings[i],
             "tone " + text::FormatDecimal(frame.frequency) + " above 4095 loses its high part");
    }
    if (faults.noise) {
      Append(warnings[i],
             "noise " + text::FormatDecimal(frame.noise) + " above 31 is cut to 5 bits");
    }
  }
  return warnings;
}

std::vector<std::int16_t> EffectSamples(const PreviewEffect& effect,
                                        const PreviewOptions& options) {
  const std::vector<std::uint8_t> bytes = EffectBytes(effect, options.noise);
  std::vector<ChipFrame> frames = DecodeFrames(bytes, options.noise);
  frames.resize(PlayedFrameCount(bytes, options.noise));
  return RenderFrames(frames, options.machine);
}

std::vector<OutputFile> EffectWavFiles(std::span<const PreviewEffect> effects,
                                       const PreviewOptions& options) {
  std::vector<OutputFile> files;
  files.reserve(effects.size());
  std::set<std::string> taken;
  for (const PreviewEffect& effect : effects) {
    // Two effects under one label still get a file each.
    const std::string stem = SafeFileName(effect.label);
    std::string name = stem + ".wav";
    for (int n = 2; !taken.insert(name).second; ++n) {
      name = stem + "-" + text::FormatDecimal(n) + ".wav";
    }
    files.push_back({name, WavFile(EffectSamples(effect, options), kSampleRate)});
  }
  return files;
}

}  // namespace fx::preview
