#include "preview/chip.hpp"

#include <algorithm>
#include <cmath>

namespace fx::preview {
namespace {

// Twice the chip clock in Hz, a whole number for every machine.
std::int64_t DoubleClock(Machine machine) {
  switch (machine) {
    case Machine::kMsx:
      return 3579545;  // the NTSC colour carrier, halved
    case Machine::kSpectrum:
      return 3546800;
    case Machine::kCpc:
      return 2000000;
  }
  return 2000000;
}

// Sample value at the top of volume 15, leaving headroom below 32767.
constexpr double kPeak = 24000.0;

// The output level of a volume: the chip's volume steps are logarithmic, about
// 3 dB (a factor of the square root of two) apart, and volume 0 is off.
double Level(std::uint8_t volume) {
  if (volume == 0) return 0.0;
  return std::pow(2.0, (static_cast<double>(volume & 0x0F) - 15.0) / 2.0);
}

// The channel's tone and noise generators, stepped at an eighth of the clock:
// the tone's square wave flips every `tone` steps (a period of 16 × tone cycles),
// the noise shift register moves every 2 × `noise` steps (16 × noise cycles).
class Channel {
 public:
  // One step; true when the mixed output is high.
  bool Step(const ChipFrame& frame) {
    if (++toneCount_ >= std::max<std::uint32_t>(frame.tone, 1)) {
      toneCount_ = 0;
      toneHigh_ = !toneHigh_;
    }
    if (++noiseCount_ >= 2 * std::max<std::uint32_t>(frame.noise, 1)) {
      noiseCount_ = 0;
      // 17 bits, fed back from bits 0 and 3.
      const std::uint32_t in = (shift_ ^ (shift_ >> 3)) & 1;
      shift_ = (shift_ >> 1) | (in << 16);
    }
    // A generator that the mixer leaves out holds its input high; the tone is
    // always in, as the player sets it.
    const bool noiseHigh = !frame.noiseOn || (shift_ & 1) != 0;
    return toneHigh_ && noiseHigh;
  }

 private:
  std::uint32_t toneCount_ = 0;
  bool toneHigh_ = false;
  std::uint32_t noiseCount_ = 0;
  std::uint32_t shift_ = 1;
};

std::size_t Stride(bool withNoise) {
  return withNoise ? 3 : 2;
}

}  // namespace

double ChipClock(Machine machine) {
  return static_cast<double>(DoubleClock(machine)) / 2.0;
}

std::vector<ChipFrame> DecodeFrames(std::span<const std::uint8_t> bytes, bool withNoise) {
  const std::size_t stride = Stride(withNoise);
  std::vector<ChipFrame> frames;
  frames.reserve(bytes.size() / stride);
  for (std::size_t i = 0; i + stride <= bytes.size(); i += stride) {
    ChipFrame frame;
    frame.tone = static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] >> 4) << 8);
    frame.volume = static_cast<std::uint8_t>(bytes[i + 1] & 0x0F);
    if (withNoise) {
      frame.noise = static_cast<std::uint8_t>(bytes[i + 2] & 0x1F);
      frame.noiseOn = frame.noise != 0;
    }
    frames.push_back(frame);
  }
  return frames;
}

std::size_t PlayedFrameCount(std::span<const std::uint8_t> bytes, bool withNoise) {
  const std::size_t stride = Stride(withNoise);
  std::size_t count = 0;
  for (std::size_t i = 0; i + stride <= bytes.size() && bytes[i] != 0xFF; i += stride) ++count;
  return count;
}

std::vector<std::int16_t> RenderFrames(std::span<const ChipFrame> frames, Machine machine) {
  // Sample n covers the chip steps from n × steps-per-sample on, counted exactly:
  // a step is 8 cycles, so there are 2 × clock / 16 / rate steps per sample.
  const std::int64_t doubleClock = DoubleClock(machine);
  const std::int64_t perSampleDivisor = 16 * static_cast<std::int64_t>(kSampleRate);
  std::vector<std::int16_t> samples;
  samples.reserve(frames.size() * kSamplesPerFrame);
  Channel channel;
  std::int64_t step = 0;
  std::int64_t n = 0;
  for (const ChipFrame& frame : frames) {
    const double level = Level(frame.volume);
    for (int s = 0; s < kSamplesPerFrame; ++s, ++n) {
      // The output averaged over the sample's steps: a box filter that keeps
      // tones far above the sample rate from folding back loudly.
      const std::int64_t end = (n + 1) * doubleClock / perSampleDivisor;
      std::int64_t high = 0;
      const std::int64_t count = end - step;
      for (; step < end; ++step) high += channel.Step(frame) ? 1 : 0;
      const double mean = count > 0 ? static_cast<double>(high) / static_cast<double>(count) : 0.5;
      samples.push_back(static_cast<std::int16_t>(std::lround(kPeak * level * (2.0 * mean - 1.0))));
    }
  }
  return samples;
}

}  // namespace fx::preview
