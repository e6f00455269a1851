// What a converter says about the frames of an effect that will not play as drawn:
// one wording for the command line's warnings and the preview's marks.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "model/frames.hpp"

namespace fx::model {

// The kinds of frame that will not play as drawn, in the order they are told.
enum class FrameFault { kEndMark, kVolume, kTone, kNoise };

// What is wrong with `frame` for one kind: "tone 4096 is above 4095, more than the
// sound chip holds; its high part is lost".
std::string FrameFaultText(FrameFault fault, const FrameRecord& frame);

// Every kind `frame` has, converted with or without its noise byte.
std::vector<FrameFault> FrameFaultsOf(const FrameRecord& frame, bool noise);

// One text per kind found in `frames`, at its first frame, with how many more frames
// have it: "frame 4: volume 16 is above 15 and spills into the tone's high bits
// (and 59 more frames)".
std::vector<std::string> GroupedFrameWarnings(std::span<const FrameRecord> frames, bool noise);

}  // namespace fx::model
