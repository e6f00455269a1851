// WAV files: 16-bit mono PCM in a RIFF container.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fx::preview {

// The most samples a WAV file holds: its sizes are 32 bits, and the RIFF size
// counts 36 bytes of header besides the data.
inline constexpr std::uint64_t kMaxWavSamples = (0xFFFFFFFFu - 36u) / 2u;

// A whole WAV file holding `samples` at `sampleRate` samples per second: the
// 44-byte header (RIFF, "fmt " chunk for PCM, "data" chunk), then the samples,
// little-endian whatever the host; at most kMaxWavSamples samples.
std::string WavFile(std::span<const std::int16_t> samples, std::uint32_t sampleRate);

}  // namespace fx::preview
