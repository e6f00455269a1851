// The sound chip (AY-3-8910 / YM2149) playing one effect on one channel, as the
// player routine drives it: one register update per 50 Hz frame from the
// converted bytes, rendered to 16-bit mono samples.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/bank.hpp"
#include "model/frames.hpp"
#include "model/machine.hpp"

namespace fx::preview {

// The machine whose chip clock the effect is played at.
using model::ChipClock;
using model::Machine;

// Frames per second: the player steps once per video frame.
inline constexpr int kFramesPerSecond = 50;
// Samples per second of the rendering: CD rate, which every browser and player
// takes and which holds the whole audible band; a whole 882 samples per frame.
inline constexpr int kSampleRate = 44100;
// Samples per frame.
inline constexpr int kSamplesPerFrame = kSampleRate / kFramesPerSecond;

// What the player writes to the chip for one frame.
struct ChipFrame {
  // Tone period in units of 16 clock cycles, 0 to 4095 (0 sounds as 1).
  std::uint16_t tone = 0;
  // Volume, 0 (silent) to 15.
  std::uint8_t volume = 0;
  // Noise period in units of 16 clock cycles, 0 to 31 (0 counts as 1).
  std::uint8_t noise = 0;
  // The mixer lets the noise through.
  bool noiseOn = false;
  // The mixer lets the tone through; always, as the player sets it, but in a bank.
  bool toneOn = true;
  bool operator==(const ChipFrame&) const = default;
};

// A bank's frame as a player of banks writes it to the chip: the tone's low 12 bits, the
// noise period's low 5 where noise is on (else 0, as our data has it), the mixer as the
// frame has it (no noise when `withNoise` is false).
ChipFrame ChipFrameOf(const model::BankFrame& frame, bool withNoise);

// Every whole frame of converted bytes (A, B, and with `withNoise` C, per frame;
// a trailing part of a frame, such as the closing $FF, is not one): tone A plus
// bits 8 to 11 from B's high half, volume B's low half, noise period C's low five
// bits, noise mixed in when C is not 0. Frames whose A is $FF are decoded too.
std::vector<ChipFrame> DecodeFrames(std::span<const std::uint8_t> bytes, bool withNoise);

// The number of frames the player plays: those before the first one whose A is
// $FF, which it takes for the end mark.
std::size_t PlayedFrameCount(std::span<const std::uint8_t> bytes, bool withNoise);

// A sample value rounded half away from zero and kept within 16 bits.
std::int16_t ToSample(double value);

// The frames played at the machine's clock, kSamplesPerFrame samples each. The
// chip's counters run on across frames; the channel's output goes through a model of the
// machine's coupling capacitor (a high-pass of a few hertz), so that tone and noise alike
// sit around zero, before its volume, so volume 0 is exact silence. It starts from
// silence and never reaches full scale. Samples are rounded half away from zero.
std::vector<std::int16_t> RenderFrames(std::span<const ChipFrame> frames, Machine machine);

}  // namespace fx::preview
