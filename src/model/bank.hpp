// Effects banks (.afb) and single effects (.afx) in the format many AY effects players read:
// a frame is a flag byte (volume in bits 0-3, bit 4 tone off, bit 5 a 2-byte tone period
// follows, bit 6 a noise period byte follows, bit 7 noise off) and what it announces, 16-bit
// values low byte first; an effect ends with the bytes $D0 $20. A bank is a count (0 for
// 256), one 2-byte offset per effect counted from that entry's second byte, then the
// effects' data, each optionally followed by its NUL-terminated name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/frames.hpp"

namespace fx::model {

// The most effects a bank holds.
inline constexpr std::size_t kBankMaxEffects = 256;

// A frame as a bank holds it: more than our frame, which always plays its tone and takes
// noise period 0 for no noise.
struct BankFrame {
  // The tone period as written, both bytes (the chip takes bits 0-11).
  std::uint16_t tone = 0;
  // 0 to 15.
  std::uint8_t volume = 0;
  // The noise period as written (the chip takes bits 0-4); kept while noise is off.
  std::uint8_t noise = 0;
  // The mixer lets the tone through.
  bool toneOn = true;
  // The mixer lets the noise through.
  bool noiseOn = false;
  bool operator==(const BankFrame&) const = default;
};

// One effect of a bank.
struct BankEffect {
  // The name's bytes (Windows-1252); empty when the bank holds none.
  std::string name;
  std::vector<BankFrame> frames;
};

// How our frames are written.
struct BankOptions {
  // Our noise value is written (0 meaning noise off); without it noise is off throughout.
  bool noise = true;
  // Each effect's name follows its data, NUL-terminated.
  bool names = true;
};

// What writing or reading a bank gave.
struct BankResult {
  // Why it failed; empty when it worked.
  std::string error;
  // Written: the file's bytes.
  std::string bytes;
  // Read: the effects, in the table's order.
  std::vector<BankEffect> effects;
};

// Our frame as the bank writes it: the tone whole and on, the volume up to 15, the noise
// on with its value (at most 31) when written and not 0, else off.
BankFrame ToBankFrame(const FrameRecord& frame, bool noise);

// A bank frame as our frame: its tone and volume, its noise period where noise is on and
// 0 where it is off. A tone off or noise on at period 0 does not survive (BankFrameFaults).
FrameRecord FromBankFrame(const BankFrame& frame);

// One effect's data: each frame in as few bytes as the format allows (a tone or noise
// period that did not change since it was last written is left out), then the end mark.
std::string EncodeBankEffect(std::span<const BankFrame> frames);

// The effect's data of our frames: a .afx file's bytes.
std::string EffectFile(std::span<const FrameRecord> frames, bool noise);

// A whole bank of our effects in their order; an error for more than 256 effects. A name
// is written up to its first NUL byte.
BankResult WriteBank(std::span<const Effect> effects, const BankOptions& options);

// The effects of a bank file; an error, and no effects, for a damaged one (a table that
// does not fit, an offset outside the file, an effect without its end mark).
BankResult ReadBank(std::string_view bytes);

// The one effect of a .afx file (its name empty); an error for data without its end mark
// or bytes after it.
BankResult ReadEffectFile(std::string_view bytes);

// What a file of effects holds.
enum class EffectsFileKind { kXml, kBank, kEffect };

// kXml when `start`, a file's first bytes (16 are enough), begins after an optional UTF-8
// byte order mark and blanks with "<" and none of the 8 bytes after that is a control
// byte below TAB, as in any XML document, or when it starts as a UTF-16 or UTF-32
// document does; else kBank. A bank or effect seldom looks like that (60 effects give a
// bank a first byte "<", but its first offset a byte 0).
EffectsFileKind KindOfEffectsFile(std::string_view start);

// A file that is no XML read as a bank or else as a single effect; `named`, the kind its
// extension names (.afb, .afx), is tried first, and when nothing reads only its fault is
// told; with none, both faults are.
BankResult ReadBankOrEffect(std::string_view bytes, std::optional<EffectsFileKind> named);

}  // namespace fx::model
