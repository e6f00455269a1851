#include "model/frame_faults.hpp"

#include <array>
#include <optional>

namespace fx::model {

std::string FrameFaultText(FrameFault fault, const FrameRecord& frame) {
  switch (fault) {
    case FrameFault::kEndMark:
      return "its first byte is $FF (the tone's low byte is 255), the end mark at which "
             "a player stops";
    case FrameFault::kVolume:
      return "volume " + std::to_string(frame.volume) +
             " is above 15 and spills into the tone's high bits";
    case FrameFault::kTone:
      return "tone " + std::to_string(frame.frequency) +
             " is above 4095, more than the sound chip holds; its high part is lost";
    case FrameFault::kNoise:
      return "noise " + std::to_string(frame.noise) + " is above 31 and is cut to 5 bits";
  }
  return {};
}

std::vector<FrameFault> FrameFaultsOf(const FrameRecord& frame, bool noise) {
  const FrameFaults faults = CheckFrame(frame, noise);
  std::vector<FrameFault> found;
  if (faults.endMark) found.push_back(FrameFault::kEndMark);
  if (faults.volume) found.push_back(FrameFault::kVolume);
  if (faults.tone) found.push_back(FrameFault::kTone);
  if (faults.noise) found.push_back(FrameFault::kNoise);
  return found;
}

std::vector<std::string> GroupedFrameWarnings(std::span<const FrameRecord> frames, bool noise) {
  struct Group {
    std::optional<std::size_t> first;
    std::size_t more = 0;
  };
  std::array<Group, 4> groups;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    for (const FrameFault fault : FrameFaultsOf(frames[i], noise)) {
      Group& group = groups[static_cast<std::size_t>(fault)];
      if (group.first) {
        ++group.more;
      } else {
        group.first = i;
      }
    }
  }
  std::vector<std::string> warnings;
  for (std::size_t kind = 0; kind < groups.size(); ++kind) {
    const Group& group = groups[kind];
    if (!group.first) continue;
    std::string text = "frame " + std::to_string(*group.first) + ": " +
                       FrameFaultText(static_cast<FrameFault>(kind), frames[*group.first]);
    if (group.more > 0)
      text +=
          " (and " + std::to_string(group.more) + " more frame" + (group.more > 1 ? "s" : "") + ")";
    warnings.push_back(std::move(text));
  }
  return warnings;
}

}  // namespace fx::model
