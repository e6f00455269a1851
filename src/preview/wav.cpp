#include "preview/wav.hpp"

namespace fx::preview {
namespace {

void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string WavFile(std::span<const std::int16_t> samples, std::uint32_t sampleRate) {
  constexpr std::uint32_t kBytesPerSample = 2;
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * kBytesPerSample);
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  PutLe(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);                            // format chunk size
  PutLe(out, 1, 2);                             // PCM
  PutLe(out, 1, 2);                             // one channel
  PutLe(out, sampleRate, 4);                    //
  PutLe(out, sampleRate * kBytesPerSample, 4);  // bytes per second
  PutLe(out, kBytesPerSample, 2);               // bytes per sample frame
  PutLe(out, 8 * kBytesPerSample, 2);           // bits per sample
  out += "data";
  PutLe(out, dataBytes, 4);
  for (const std::int16_t sample : samples) PutLe(out, static_cast<std::uint16_t>(sample), 2);
  return out;
}

}  // namespace fx::preview
