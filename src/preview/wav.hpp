// WAV files: 16-bit mono PCM in a RIFF container.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fx::preview {

// A whole WAV file holding `samples` at `sampleRate` samples per second: the
// 44-byte header (RIFF, "fmt " chunk for PCM, "data" chunk), then the samples,
// little-endian whatever the host.
std::string WavFile(std::span<const std::int16_t> samples, std::uint32_t sampleRate);

}  // namespace fx::preview
