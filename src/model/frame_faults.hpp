// What a converter says about the frames of an effect that will not play as drawn:
// one wording for the command line's warnings and the preview's marks.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "model/bank.hpp"
#include "model/frames.hpp"

namespace fx::model {

// The kinds of frame that will not play as drawn, in the order they are told.
enum class FrameFault { kEndMark, kVolume, kTone, kNoise };

// What the frames are written as: our data, or an effects bank, which keeps a tone whose
// low byte is 255 and a tone above 4095 whole, and writes a volume above 15 as 15 and a
// noise value above 31 as 31.
enum class FaultTarget { kData, kBank };

// What is wrong with `frame` for one kind: "tone 4096 is above 4095, more than the
// sound chip holds; its high part is lost".
std::string FrameFaultText(FrameFault fault, const FrameRecord& frame,
                           FaultTarget target = FaultTarget::kData);

// Every kind `frame` has, converted with or without its noise byte.
std::vector<FrameFault> FrameFaultsOf(const FrameRecord& frame, bool noise);

// One text per kind found in `frames`, at its first frame, with how many more frames
// have it: "frame 4: volume 16 is above 15 and spills into the tone's high bits
// (and 59 more frames)".
std::vector<std::string> GroupedFrameWarnings(std::span<const FrameRecord> frames, bool noise,
                                              FaultTarget target = FaultTarget::kData);

// The kinds of a bank's frame that our frame cannot hold, in the order they are told.
enum class BankFrameFault { kToneOff, kNoisePeriodZero };

// Every kind `frame` has, converted to our data with or without its noise byte.
std::vector<BankFrameFault> BankFrameFaultsOf(const BankFrame& frame, bool noise);

// What becomes of `frame` in our data for one kind: "its tone is off, which our data
// cannot hold: it plays with its tone on".
std::string BankFrameFaultText(BankFrameFault fault);

// GroupedFrameWarnings for the kinds of BankFrameFaultsOf: "frame 2: its tone is off, ...
// (and 3 more frames)".
std::vector<std::string> GroupedBankFrameWarnings(std::span<const BankFrame> frames, bool noise);

}  // namespace fx::model
