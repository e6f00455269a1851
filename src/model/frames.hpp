// The effect model both programs share: a frame as read, the bytes it is written as, what
// keeps it from playing as drawn, and an effect's frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fx::model {

// One frame of an effect; a new record is all zero.
struct FrameRecord {
  std::uint16_t frequency = 0;
  std::uint8_t volume = 0;
  std::uint8_t noise = 0;
};

// The bytes a frame is listed as.
struct FrameBytes {
  // The tone's low byte.
  std::uint8_t a = 0;
  // The volume plus sixteen times the tone's high part, low 8 bits kept.
  std::uint8_t b = 0;
  // The noise value's low five bits.
  std::uint8_t n = 0;
};

// A frame's bytes: the tone's high part shares byte B with the volume, and the
// carry out of B's eighth bit is lost.
inline FrameBytes EncodeFrame(const FrameRecord& frame) {
  const std::int32_t q = frame.frequency / 256;
  return {static_cast<std::uint8_t>(frame.frequency % 256),
          static_cast<std::uint8_t>((frame.volume + 16 * q) & 0xFF),
          static_cast<std::uint8_t>(frame.noise & 0x1F)};
}

// The bytes a frame takes: tone and volume, and the noise byte when it is written.
constexpr std::size_t BytesPerFrame(bool noise) {
  return noise ? 3 : 2;
}

// The bytes an effect of `frames` frames takes, the closing end mark $FF included.
constexpr std::size_t EffectByteCount(std::size_t frames, bool noise) {
  return frames * BytesPerFrame(noise) + 1;
}

// What keeps a frame from playing as it was drawn; the bytes stay as EncodeFrame makes them.
struct FrameFaults {
  // The first byte is $FF (the tone's low byte is 255): the end mark a player stops at.
  bool endMark = false;
  // The volume is above 15 and spills into the tone's high bits.
  bool volume = false;
  // The tone is above 4095, more than the sound chip holds; its high part is lost.
  bool tone = false;
  // The noise value is above 31 and is cut to 5 bits; only when the noise byte is written.
  bool noise = false;
};

// The faults of a frame converted with or without its noise byte.
inline FrameFaults CheckFrame(const FrameRecord& frame, bool noise) {
  return {EncodeFrame(frame).a == 0xFF, frame.volume > 15, frame.frequency > 4095,
          noise && frame.noise > 31};
}

// The frames of the current effect, in the order they were appended.
class FrameList {
 public:
  // Appends a zeroed record and returns it.
  FrameRecord& Append() { return records_.emplace_back(); }
  // Releases every record.
  void Clear() { records_.clear(); }
  // Number of records.
  std::size_t size() const { return records_.size(); }
  // Record `i`, counted from the first appended.
  const FrameRecord& operator[](std::size_t i) const { return records_[i]; }
  // Every record, first to last.
  std::span<const FrameRecord> records() const { return records_; }
  // First to last.
  auto begin() const { return records_.begin(); }
  // End of the records.
  auto end() const { return records_.end(); }

 private:
  std::vector<FrameRecord> records_;
};

// One effect as read: its name (the effects file's 8-bit text) and its frames.
struct Effect {
  std::string name;
  FrameList frames;
};

}  // namespace fx::model
