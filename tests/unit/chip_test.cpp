#include "preview/chip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

namespace fx::preview {
namespace {

constexpr Machine kMachines[] = {Machine::kMsx, Machine::kSpectrum, Machine::kCpc};

ChipFrame Tone(std::uint16_t tone, std::uint8_t volume = 15) {
  return {tone, volume, 0, false};
}

ChipFrame Noise(std::uint16_t tone, std::uint8_t noise, std::uint8_t volume = 15) {
  return {tone, volume, noise, true};
}

// The samples of frames [first, first + count).
std::vector<double> Slice(const std::vector<std::int16_t>& samples, std::size_t first,
                          std::size_t count) {
  const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(first * kSamplesPerFrame);
  return {begin, begin + static_cast<std::ptrdiff_t>(count * kSamplesPerFrame)};
}

// The fundamental from the rising zero crossings, placed between samples by
// linear interpolation: (crossings - 1) periods between the first and the last.
double Fundamental(const std::vector<double>& x) {
  double first = -1;
  double last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = static_cast<double>(i - 1) + (-x[i - 1]) / (x[i] - x[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * kSampleRate / (last - first);
}

// The discrete Fourier transform of `x` (its size a power of two), radix 2.
std::vector<std::complex<double>> Fft(std::vector<std::complex<double>> x) {
  const std::size_t n = x.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t length = 2; length <= n; length <<= 1) {
    const auto turn = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
    for (std::size_t start = 0; start < n; start += length) {
      std::complex<double> w = 1;
      for (std::size_t k = 0; k < length / 2; ++k, w *= turn) {
        const auto even = x[start + k];
        const auto odd = x[start + k + length / 2] * w;
        x[start + k] = even + odd;
        x[start + k + length / 2] = even - odd;
      }
    }
  }
  return x;
}

// Spectral flatness of the power spectrum over the band the rendering keeps whole
// (Hann window, DC to 18 kHz): the geometric over the arithmetic mean, near 1 for
// white noise, near 0 for a tone.
double Flatness(const std::vector<double>& x) {
  const std::size_t n = x.size();
  std::vector<std::complex<double>> windowed(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    windowed[i] = x[i] * (0.5 - 0.5 * std::cos(angle));
  }
  const auto spectrum = Fft(std::move(windowed));
  double logSum = 0;
  double sum = 0;
  const std::size_t top = n * 18000 / kSampleRate;
  for (std::size_t k = 1; k < top; ++k) {
    const double power = std::norm(spectrum[k]) + 1e-9;
    logSum += std::log(power);
    sum += power;
  }
  const double bins = static_cast<double>(top - 1);
  return std::exp(logSum / bins) / (sum / bins);
}

double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (const double v : x) sum += v * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}

TEST(ChipClock, ByMachine) {
  EXPECT_DOUBLE_EQ(ChipClock(Machine::kMsx), 1789772.5);
  EXPECT_DOUBLE_EQ(ChipClock(Machine::kSpectrum), 1773400.0);
  EXPECT_DOUBLE_EQ(ChipClock(Machine::kCpc), 1000000.0);
}

TEST(DecodeFrames, RegistersFromTheConvertedBytes) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool noise;
    std::vector<ChipFrame> frames;
    std::size_t played;
  };
  const Case cases[] = {
      {"two frames with noise",
       {0x2C, 0x1F, 0x01, 0xE8, 0x3C, 0x08, 0xFF},
       true,
       {{300, 15, 1, true}, {1000, 12, 8, true}},
       2},
      {"the same without noise",
       {0x2C, 0x1F, 0xE8, 0x3C, 0xFF},
       false,
       {Tone(300), Tone(1000, 12)},
       2},
      {"noise byte 0 leaves the noise out; only five bits count",
       {0xFF, 0xF0, 0x00, 0x00, 0x0F, 0xE1, 0xFF},
       true,
       {{4095, 0, 0, false}, {0, 15, 1, true}},
       0},
      {"a frame whose first byte is $FF ends the playing, later ones still decode",
       {0x10, 0x01, 0xFF, 0x02, 0x20, 0x03, 0xFF},
       false,
       {Tone(16, 1), Tone(255, 2), Tone(32, 3)},
       1},
      {"only the end mark", {0xFF}, true, {}, 0},
      {"nothing", {}, false, {}, 0},
      {"a broken last frame is not one", {0x10, 0x01, 0x05}, false, {Tone(16, 1)}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeFrames(c.bytes, c.noise), c.frames) << c.what;
    EXPECT_EQ(PlayedFrameCount(c.bytes, c.noise), c.played) << c.what;
  }
}

TEST(ToSample, RoundsHalfAwayFromZeroWithinSixteenBits) {
  const std::pair<double, int> cases[] = {
      {0.0, 0},       {0.49, 0},          {0.5, 1},         {1.5, 2},   {2.7, 3},
      {-0.49, 0},     {-0.5, -1},         {-2.5, -3},       {-2.7, -3}, {32766.6, 32767},
      {40000, 32767}, {-32768.4, -32768}, {-50000, -32768},
  };
  for (const auto& [value, sample] : cases) EXPECT_EQ(ToSample(value), sample) << value;
}

TEST(RenderFrames, LastsFiftyFramesASecond) {
  for (const std::size_t count : {0u, 1u, 7u, 50u}) {
    const std::vector<ChipFrame> frames(count, Tone(200));
    EXPECT_EQ(RenderFrames(frames, Machine::kMsx).size(), count * kSampleRate / 50) << count;
  }
}

TEST(RenderFrames, ToneFundamentalIsClockOverSixteenPeriods) {
  for (const Machine machine : kMachines) {
    for (const int period : {28, 100, 254, 1000, 4095}) {
      const std::vector<ChipFrame> frames(25, Tone(static_cast<std::uint16_t>(period)));
      const double expected = ChipClock(machine) / (16.0 * period);
      const double measured = Fundamental(Slice(RenderFrames(frames, machine), 0, 25));
      EXPECT_NEAR(measured, expected, expected / 100)
          << static_cast<int>(machine) << " period " << period;
    }
  }
}

TEST(RenderFrames, VolumeZeroIsSilent) {
  const std::vector<ChipFrame> frames = {Tone(100), Tone(100, 0), Noise(300, 3), Noise(300, 3, 0),
                                         Tone(0, 0)};
  const auto samples = RenderFrames(frames, Machine::kSpectrum);
  for (const std::size_t silent : {1u, 3u, 4u}) {
    for (const double v : Slice(samples, silent, 1)) ASSERT_EQ(v, 0) << "frame " << silent;
  }
  for (const std::size_t loud : {0u, 2u}) EXPECT_GT(Rms(Slice(samples, loud, 1)), 1000);
}

TEST(RenderFrames, ToneOffHoldsItsInputHigh) {
  // A bank's frame may turn the tone off: without noise the output holds the volume's
  // level, which the coupling capacitor lets sink slowly and smoothly (no tone in it);
  // with noise it is the noise alone.
  ChipFrame still = Tone(100);
  still.toneOn = false;
  ChipFrame noise = Noise(300, 3);
  noise.toneOn = false;
  const auto samples = RenderFrames(std::vector<ChipFrame>{still, still, noise}, Machine::kMsx);
  // Frame 1 up to the reach of frame 2's first steps.
  std::vector<double> held = Slice(samples, 1, 1);
  held.resize(held.size() - 40);
  for (std::size_t i = 1; i < held.size(); ++i) {
    ASSERT_LE(held[i], held[i - 1]) << i;
    ASSERT_LT(held[i - 1] - held[i], 20) << i;
  }
  EXPECT_GT(held.back(), 1000);
  EXPECT_GT(Rms(Slice(samples, 2, 1)), 1000);
  ChipFrame both = Noise(300, 3);
  EXPECT_NE(Slice(RenderFrames(std::vector<ChipFrame>{noise}, Machine::kMsx), 0, 1),
            Slice(RenderFrames(std::vector<ChipFrame>{both}, Machine::kMsx), 0, 1));
}

TEST(RenderFrames, VolumeStepsAreLogarithmic) {
  // About 3 dB a step: the level halves every two steps.
  std::vector<ChipFrame> frames;
  for (std::uint8_t v = 1; v <= 15; ++v) frames.push_back(Tone(100, v));
  const auto samples = RenderFrames(frames, Machine::kMsx);
  // From the second frame on: the first holds the sound's fade-in.
  for (std::size_t v = 4; v <= 15; ++v) {
    EXPECT_NEAR(Rms(Slice(samples, v - 1, 1)) / Rms(Slice(samples, v - 3, 1)), 2.0, 0.05) << v;
  }
}

TEST(RenderFrames, NoiseIsBroadbandAndToneIsNot) {
  // Measured flatness: noise frames 0.14 to 0.29, tone frames below 0.001.
  struct Case {
    ChipFrame frame;
    bool broadband;
  };
  const Case cases[] = {
      {Noise(0, 1), true},   {Noise(0, 5), true},          {Noise(2000, 5), true},
      {Noise(150, 1), true}, {Tone(150), false},           {Tone(1000), false},
      {Noise(150, 0), true}, {{150, 15, 9, false}, false},  // the mixer decides
  };
  for (const Case& c : cases) {
    const std::vector<ChipFrame> frames(5, c.frame);
    const auto samples = RenderFrames(frames, Machine::kMsx);
    const std::vector<double> window(samples.begin() + 441, samples.begin() + 441 + 2048);
    const double flatness = Flatness(window);
    if (c.broadband) {
      EXPECT_GT(flatness, 0.1) << "tone " << c.frame.tone << " noise " << int{c.frame.noise};
    } else {
      EXPECT_LT(flatness, 0.01) << "tone " << c.frame.tone;
    }
  }
}

TEST(RenderFrames, TheLoudestSoundsNeverReachFullScaleAndSitAroundZero) {
  // Tone periods 1 to 4095 and noise off, 0 to 31, at volume 15 on every clock; each
  // held for 40 frames: the start's first rise and fast noise's edges are the loudest.
  const int tones[] = {1,  2,   3,   5,   8,   13,  21,   34,   55,
                       89, 144, 233, 377, 610, 987, 1597, 2584, 4095};
  const int noises[] = {-1, 0, 1, 2, 3, 5, 8, 13, 21, 31};
  int loudest = 0;
  for (const Machine machine : kMachines) {
    for (const int tone : tones) {
      for (const int noise : noises) {
        const auto period = static_cast<std::uint16_t>(tone);
        const ChipFrame frame =
            noise < 0 ? Tone(period) : Noise(period, static_cast<std::uint8_t>(noise));
        const auto samples = RenderFrames(std::vector<ChipFrame>(40, frame), machine);
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        loudest = std::max({loudest, -int{*low}, int{*high}});
        ASSERT_TRUE(*low > -32767 && *high < 32767)
            << static_cast<int>(machine) << " tone " << tone << " noise " << noise;
        // Steady from frame 10 on (the high-pass's time constant is 32 ms): the mean of
        // the 30 frames, a whole number of slow tones' periods but for one at most.
        const std::vector<double> steady = Slice(samples, 10, 30);
        double sum = 0;
        for (const double v : steady) sum += v;
        EXPECT_LT(std::abs(sum / static_cast<double>(steady.size())), 300)
            << static_cast<int>(machine) << " tone " << tone << " noise " << noise;
      }
    }
  }
  // The headroom is used, not wasted: the loudest comes within 1.5 dB of full scale.
  EXPECT_GT(loudest, 27500);
}

TEST(RenderFrames, TheChipRunsOnAcrossFrames) {
  // One tone held over frames sounds as one long tone: no restart at frame edges.
  const std::vector<ChipFrame> frames(10, Tone(1000));
  const auto samples = RenderFrames(frames, Machine::kCpc);
  const std::vector<double> whole = Slice(samples, 0, 10);
  const double expected = ChipClock(Machine::kCpc) / 16000.0;
  EXPECT_NEAR(Fundamental(whole), expected, expected / 1000);
}

// The power spectrum of 8192 samples under a four-term Blackman-Harris window,
// whose side lobes lie 92 dB down.
std::vector<double> PowerSpectrum(const std::vector<double>& x) {
  constexpr std::size_t kSize = 8192;
  std::vector<std::complex<double>> windowed(kSize);
  for (std::size_t i = 0; i < kSize; ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / kSize;
    windowed[i] = x[i] * (0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) -
                          0.01168 * std::cos(3 * a));
  }
  const auto spectrum = Fft(std::move(windowed));
  std::vector<double> power(kSize / 2);
  for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(spectrum[k]);
  return power;
}

// A held tone at full volume, from its second frame on (the first holds the start).
std::vector<double> HeldTone(int period, Machine machine) {
  const std::vector<ChipFrame> frames(12, Tone(static_cast<std::uint16_t>(period)));
  return Slice(RenderFrames(frames, machine), 1, 10);
}

// Periods 1 to 40, where the tone and its harmonics lie near or above half the
// sample rate, then a geometric spread to 4095.
std::vector<int> SpreadOfPeriods() {
  std::vector<int> periods;
  for (int p = 1; p <= 40; ++p) periods.push_back(p);
  for (double p = 43; p < 4095; p *= 1.25) periods.push_back(static_cast<int>(p));
  periods.push_back(4095);
  return periods;
}

TEST(RenderFrames, NoTonesFoldBackFromAboveHalfTheSampleRate) {
  // The reference: the fundamental of period 100 at the same volume, which is
  // also the level of any square tone's fundamental before the low-pass.
  for (const Machine machine : kMachines) {
    const std::vector<double> power = PowerSpectrum(HeldTone(100, machine));
    const double binHz = static_cast<double>(kSampleRate) / 8192;
    const auto fundamental =
        static_cast<std::size_t>(std::lround(ChipClock(machine) / 1600 / binHz));
    const double reference =
        *std::max_element(power.begin() + static_cast<std::ptrdiff_t>(fundamental - 2),
                          power.begin() + static_cast<std::ptrdiff_t>(fundamental + 3));
    for (const int period : SpreadOfPeriods()) {
      const double tone = ChipClock(machine) / (16.0 * period);
      const std::vector<double> spectrum = PowerSpectrum(HeldTone(period, machine));
      // What is neither DC nor a harmonic of the tone, peak by peak.
      std::vector<bool> harmonic(spectrum.size(), false);
      for (std::size_t k = 0; k < 7; ++k) harmonic[k] = true;
      for (double f = tone; f / binHz < static_cast<double>(spectrum.size()) + 7; f += tone) {
        const auto centre = static_cast<std::int64_t>(std::lround(f / binHz));
        for (std::int64_t k = centre - 6; k <= centre + 6; ++k) {
          if (k >= 0 && k < static_cast<std::int64_t>(spectrum.size()))
            harmonic[static_cast<std::size_t>(k)] = true;
        }
      }
      // Bin by bin: a partial's peak, within the window's scalloping of 0.8 dB.
      double worst = 0;
      double total = 0;
      for (std::size_t k = 7; k < spectrum.size(); ++k) {
        total += spectrum[k];
        if (!harmonic[k]) worst = std::max(worst, spectrum[k]);
      }
      const double partialDb = 10 * std::log10(worst / reference + 1e-30);
      EXPECT_LT(partialDb, -50) << static_cast<int>(machine) << " period " << period << " (" << tone
                                << " Hz): an inharmonic partial";
      if (tone > kSampleRate / 2.0) {
        const double totalDb = 10 * std::log10(total / reference + 1e-30);
        EXPECT_LT(totalDb, -60) << static_cast<int>(machine) << " period " << period << " (" << tone
                                << " Hz) is heard";
      }
    }
  }
}

TEST(RenderFrames, NoiseIsTheSeventeenBitGeneratorAtItsPeriod) {
  // Noise 31 under the tone of period 4095 on the CPC: while the tone is high the
  // output follows the noise bit, which holds 62 chip steps (496 us, 21.87
  // samples); the bits seen satisfy bit n+17 = bit n XOR bit n+3.
  const std::vector<ChipFrame> frames(20, Noise(4095, 31));
  const auto samples = RenderFrames(frames, Machine::kCpc);
  const double interval = 62 * 8 / ChipClock(Machine::kCpc) * kSampleRate;
  std::vector<double> crossings;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const double a = samples[i - 1];
    const double b = samples[i];
    if ((a < 0) != (b < 0)) crossings.push_back(static_cast<double>(i - 1) + a / (a - b));
  }
  // Crossings close together belong to one stretch of high tone; the first and the
  // last of a stretch are the tone's own edges.
  std::vector<std::vector<double>> stretches;
  for (std::size_t i = 0; i < crossings.size(); ++i) {
    if (i == 0 || crossings[i] - crossings[i - 1] > 18 * interval) stretches.emplace_back();
    stretches.back().push_back(crossings[i]);
  }
  int bitsChecked = 0;
  bool singleInterval = false;
  for (std::vector<double>& stretch : stretches) {
    if (stretch.size() < 8) continue;
    const std::vector<double> inner(stretch.begin() + 1, stretch.end() - 1);
    const double origin = inner.front();
    for (std::size_t i = 0; i < inner.size(); ++i) {
      const double intervals = (inner[i] - origin) / interval;
      // The coupling's drifting mean moves a crossing along its edge by a sample at most.
      ASSERT_NEAR(intervals, std::round(intervals), 0.1) << "a noise bit changes off its period";
      if (i > 0 && std::lround((inner[i] - inner[i - 1]) / interval) == 1) singleInterval = true;
    }
    std::vector<int> bits;
    for (double t = origin + interval / 2; t < inner.back(); t += interval) {
      bits.push_back(samples[static_cast<std::size_t>(std::lround(t))] > 0 ? 1 : 0);
    }
    for (std::size_t n = 0; n + 17 < bits.size(); ++n, ++bitsChecked) {
      ASSERT_EQ(bits[n + 17], bits[n] ^ bits[n + 3]) << "bit " << n;
    }
  }
  EXPECT_TRUE(singleInterval) << "no bit held for one period alone";
  EXPECT_GT(bitsChecked, 200);
}

}  // namespace
}  // namespace fx::preview
