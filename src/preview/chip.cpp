#include "preview/chip.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx::preview {
namespace {

constexpr double kPi = std::numbers::pi;

// The coupling capacitor between the chip and the amplifier: a one-pole high-pass at a
// few hertz, which takes the output's mean away (a tone mixed with noise is high about a
// quarter of the time) while leaving the audible band as it is.
constexpr double kCouplingHz = 5.0;
constexpr double kCoupling = 1.0 / (1.0 + 2.0 * kPi * kCouplingHz / kSampleRate);

// The high-pass starts as if the output had been centred before the sound, and the
// sound fades in over its first 5 ms, so that it starts without a click.
constexpr int kFadeInSamples = 220;

// Sample value of a swing of one (half the distance from low to high) at volume 15. After
// the high-pass a tone mixed with noise swings up to one and a half, and band-limited
// edges close together overshoot: the loudest tone and noise at volume 15 on every clock
// reach 2.35 swings at most (chip_test sweeps them), which this keeps 1 dB below full scale.
constexpr double kPeak = 12500.0;

// The output level of a volume: the chip's volume steps are logarithmic, about
// 3 dB (a factor of the square root of two) apart, and volume 0 is off.
double Level(std::uint8_t volume) {
  if (volume == 0) return 0.0;
  // Halved every two steps; an odd distance from 15 adds the square root of a half.
  const int down = 15 - (volume & 0x0F);
  return std::ldexp(down % 2 == 1 ? std::sqrt(0.5) : 1.0, -(down / 2));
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
    // A generator that the mixer leaves out holds its input high.
    const bool noiseHigh = !frame.noiseOn || (shift_ & 1) != 0;
    return (!frame.toneOn || toneHigh_) && noiseHigh;
  }

 private:
  std::uint32_t toneCount_ = 0;
  bool toneHigh_ = false;
  std::uint32_t noiseCount_ = 0;
  std::uint32_t shift_ = 1;
};

std::size_t Stride(bool withNoise) {
  return model::BytesPerFrame(withNoise);
}

// How far a band-limited step reaches on either side, in samples.
constexpr int kReach = 32;
// Points per sample of the step's table.
constexpr int kPhases = 512;
// The low-pass: flat to about 18.5 kHz, its stop band from 22.05 kHz (half the
// sample rate) on, so that nothing above that folds back into the audible band.
constexpr double kCutoff = 20275.0 / kSampleRate;
// Kaiser window's shape: about 85 dB down in the stop band over 64 taps.
constexpr double kKaiserBeta = 9.0;

// I0, the modified Bessel function of the first kind, by its series.
double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  const double quarter = x * x / 4.0;
  for (int k = 1; k < 40; ++k) {
    term = term * quarter / (k * k);
    sum += term;
  }
  return sum;
}

// The low-pass's step response: the integral of a Kaiser-windowed sinc, tabled
// from -kReach to +kReach samples, 0 before and 1 after. The page's player builds
// the same table with the same arithmetic.
class StepTable {
 public:
  StepTable() : rise_(2 * kReach * kPhases + 1) {
    const auto kernel = [](double x) {
      const double ratio = x / kReach;
      const double window = BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) /
                            BesselI0(kKaiserBeta);
      const double t = 2.0 * kCutoff * x;
      const double sinc = t == 0.0 ? 1.0 : std::sin(kPi * t) / (kPi * t);
      return 2.0 * kCutoff * sinc * window;
    };
    double previous = kernel(-kReach);
    double sum = 0.0;
    rise_[0] = 0.0;
    for (std::size_t j = 1; j < rise_.size(); ++j) {
      const double here = kernel(-kReach + static_cast<double>(j) / kPhases);
      sum += (previous + here) / 2.0;
      rise_[j] = sum;
      previous = here;
    }
    for (double& v : rise_) v /= sum;
  }

  // Adds a step of `delta` at sample time `whole` + `fraction` (0 <= fraction < 1).
  void Add(std::vector<double>& near, std::vector<std::int32_t>& after, std::int64_t whole,
           double fraction, int delta) const {
    const double phase = fraction * kPhases;
    const double low = std::floor(phase);
    const double weight = phase - low;
    const auto shift = static_cast<std::int64_t>(low);
    for (int j = 1 - kReach; j <= kReach; ++j) {
      const std::int64_t n = whole + j;
      if (n < 0) continue;
      // The table at (j - fraction + kReach) × kPhases, between two of its points.
      const auto at = static_cast<std::size_t>((j + kReach) * kPhases - shift);
      const double rise = rise_[at] + (rise_[at - 1] - rise_[at]) * weight;
      near[static_cast<std::size_t>(n)] += delta * rise;
    }
    const std::int64_t past = std::max<std::int64_t>(whole + kReach + 1, 0);
    after[static_cast<std::size_t>(past)] += delta;
  }

 private:
  std::vector<double> rise_;
};

const StepTable& TheStepTable() {
  static const StepTable table;
  return table;
}

}  // namespace

std::int16_t ToSample(double value) {
  const double rounded = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
  return static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

ChipFrame ChipFrameOf(const model::BankFrame& frame, bool withNoise) {
  ChipFrame chip;
  chip.tone = static_cast<std::uint16_t>(frame.tone & 0x0FFF);
  chip.volume = static_cast<std::uint8_t>(frame.volume & 0x0F);
  // Where noise is off the generator runs at period 0, as with our data, whose sound a
  // bank's then equals sample for sample (it is not heard either way).
  chip.noiseOn = withNoise && frame.noiseOn;
  chip.noise = chip.noiseOn ? static_cast<std::uint8_t>(frame.noise & 0x1F) : std::uint8_t{0};
  chip.toneOn = frame.toneOn;
  return chip;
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
  const std::size_t total = frames.size() * kSamplesPerFrame;
  std::vector<std::int16_t> samples;
  if (total == 0) return samples;
  const StepTable& table = TheStepTable();
  // The mixed output is +1 (high) or -1 (low) between chip steps. Each change is
  // drawn as the band-limited step `table` holds, centred on the step's exact time:
  // `near` gets the step's rise over the samples around it, `after` its full size
  // from the first sample past its reach.
  std::vector<double> near(total + 2 * kReach + 1, 0.0);
  std::vector<std::int32_t> after(total + 2 * kReach + 2, 0);
  const std::int64_t doubleClock = model::DoubleChipClock(machine);
  const auto frameSteps = [&](std::int64_t frame) {
    // The first step at or after the frame's first sample: ceil(frame × 2 × clock / 800).
    return (frame * doubleClock + 799) / 800;
  };
  Channel channel;
  int value = -1;
  // The last frame's registers run on past the end, so that the last samples see
  // the steps that follow them as the first ones see those before.
  const auto tail = static_cast<std::int64_t>(kReach / kSamplesPerFrame + 1);
  const auto frameCount = static_cast<std::int64_t>(frames.size());
  for (std::int64_t f = 0; f < frameCount + tail; ++f) {
    const ChipFrame& frame = frames[static_cast<std::size_t>(std::min(f, frameCount - 1))];
    const std::int64_t last = frameSteps(f + 1);
    for (std::int64_t step = frameSteps(f); step < last; ++step) {
      const int now = channel.Step(frame) ? 1 : -1;
      if (now == value) continue;
      const int delta = now - value;
      value = now;
      // The step's time in samples: step × 8 / clock × rate = step × 705600 / (2 × clock).
      const std::int64_t numerator = step * 705600;
      const std::int64_t whole = numerator / doubleClock;
      if (whole >= static_cast<std::int64_t>(total) + kReach) break;
      const double fraction =
          static_cast<double>(numerator % doubleClock) / static_cast<double>(doubleClock);
      table.Add(near, after, whole, fraction, delta);
    }
  }
  samples.reserve(total);
  std::int32_t level = -1;
  double previous = 0.0;
  double coupled = 0.0;
  for (std::size_t n = 0; n < total; ++n) {
    level += after[n];
    const double unit = static_cast<double>(level) + near[n];
    coupled = kCoupling * (coupled + unit - previous);
    previous = unit;
    double volume = Level(frames[n / kSamplesPerFrame].volume);
    if (n < kFadeInSamples) volume = volume * static_cast<double>(n) / kFadeInSamples;
    samples.push_back(ToSample(kPeak * volume * coupled));
  }
  return samples;
}

}  // namespace fx::preview
