#include "model/frame_faults.hpp"

#include <array>
#include <optional>

namespace fx::model {

std::string FrameFaultText(FrameFault fault, const FrameRecord& frame, FaultTarget target) {
  const bool bank = target == FaultTarget::kBank;
  switch (fault) {
    case FrameFault::kEndMark:
      if (bank) {
        return "the tone's low byte is 255, which our data would take for its end mark; "
               "the bank keeps the frame as drawn";
      }
      return "its first byte is $FF (the tone's low byte is 255), the end mark at which "
             "a player stops";
    case FrameFault::kVolume:
      return "volume " + std::to_string(frame.volume) +
             (bank ? " is above 15, more than the sound chip holds; the bank writes 15"
                   : " is above 15 and spills into the tone's high bits");
    case FrameFault::kTone:
      return "tone " + std::to_string(frame.frequency) +
             " is above 4095, more than the sound chip holds; " +
             (bank ? "the bank keeps it and the chip plays its low 12 bits"
                   : "its high part is lost");
    case FrameFault::kNoise:
      return "noise " + std::to_string(frame.noise) +
             (bank ? " is above 31, more than the sound chip holds; the bank writes 31"
                   : " is above 31 and is cut to 5 bits");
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

namespace {

// One text per kind among `count` frames, at its first frame, with how many more frames
// have it; `kinds(i)` gives frame i's kinds as indexes below `Kinds`, `text(kind, i)` says one.
template <std::size_t Kinds, typename KindsOf, typename TextOf>
std::vector<std::string> Grouped(std::size_t count, const KindsOf& kinds, const TextOf& text) {
  struct Group {
    std::optional<std::size_t> first;
    std::size_t more = 0;
  };
  std::array<Group, Kinds> groups;
  for (std::size_t i = 0; i < count; ++i) {
    for (const auto fault : kinds(i)) {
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
    std::string line = "frame " + std::to_string(*group.first) + ": " + text(kind, *group.first);
    if (group.more > 0)
      line +=
          " (and " + std::to_string(group.more) + " more frame" + (group.more > 1 ? "s" : "") + ")";
    warnings.push_back(std::move(line));
  }
  return warnings;
}

}  // namespace

std::vector<std::string> GroupedFrameWarnings(std::span<const FrameRecord> frames, bool noise,
                                              FaultTarget target) {
  // A frame's kinds without a vector: most frames have none, and every frame is looked at.
  struct Kinds {
    std::array<FrameFault, 4> kinds;
    std::size_t count = 0;
    const FrameFault* begin() const { return kinds.data(); }
    const FrameFault* end() const { return kinds.data() + count; }
  };
  return Grouped<4>(
      frames.size(),
      [&](std::size_t i) {
        const FrameFaults faults = CheckFrame(frames[i], noise);
        Kinds found;
        if (faults.endMark) found.kinds[found.count++] = FrameFault::kEndMark;
        if (faults.volume) found.kinds[found.count++] = FrameFault::kVolume;
        if (faults.tone) found.kinds[found.count++] = FrameFault::kTone;
        if (faults.noise) found.kinds[found.count++] = FrameFault::kNoise;
        return found;
      },
      [&](std::size_t kind, std::size_t i) {
        return FrameFaultText(static_cast<FrameFault>(kind), frames[i], target);
      });
}

std::vector<BankFrameFault> BankFrameFaultsOf(const BankFrame& frame, bool noise) {
  std::vector<BankFrameFault> found;
  if (!frame.toneOn) found.push_back(BankFrameFault::kToneOff);
  if (noise && frame.noiseOn && frame.noise == 0) found.push_back(BankFrameFault::kNoisePeriodZero);
  return found;
}

std::string BankFrameFaultText(BankFrameFault fault) {
  switch (fault) {
    case BankFrameFault::kToneOff:
      return "its tone is off, which our data cannot hold: it plays with its tone on";
    case BankFrameFault::kNoisePeriodZero:
      return "its noise is on at period 0, which our data takes for no noise";
  }
  return {};
}

std::vector<std::string> GroupedBankFrameWarnings(std::span<const BankFrame> frames, bool noise) {
  return Grouped<2>(
      frames.size(), [&](std::size_t i) { return BankFrameFaultsOf(frames[i], noise); },
      [](std::size_t kind, std::size_t) {
        return BankFrameFaultText(static_cast<BankFrameFault>(kind));
      });
}

}  // namespace fx::model
