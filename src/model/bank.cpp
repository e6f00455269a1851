#include "model/bank.hpp"

#include <algorithm>
#include <optional>
#include <set>

namespace fx::model {
namespace {

// The flag byte's bits.
constexpr std::uint8_t kVolumeBits = 0x0F;
constexpr std::uint8_t kToneOff = 0x10;
constexpr std::uint8_t kToneFollows = 0x20;
constexpr std::uint8_t kNoiseFollows = 0x40;
constexpr std::uint8_t kNoiseOff = 0x80;
// The end mark: a frame announcing noise period $20, which no player plays.
constexpr std::uint8_t kEndFlag = 0xD0;
constexpr std::uint8_t kEndNoise = 0x20;
// The largest volume and noise period the chip takes.
constexpr std::uint8_t kLoudest = 15;
constexpr std::uint8_t kLongestNoise = 31;

std::uint8_t Byte(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

// Decodes one effect's frames from `at` up to and past its end mark; the position after
// the end mark, or none when the bytes end first.
std::optional<std::size_t> DecodeEffect(std::string_view bytes, std::size_t at,
                                        std::vector<BankFrame>& frames) {
  BankFrame state;
  while (at < bytes.size()) {
    const std::uint8_t flag = Byte(bytes, at++);
    BankFrame frame = state;
    frame.volume = flag & kVolumeBits;
    frame.toneOn = (flag & kToneOff) == 0;
    frame.noiseOn = (flag & kNoiseOff) == 0;
    if ((flag & kToneFollows) != 0) {
      if (bytes.size() - at < 2) return std::nullopt;
      frame.tone = static_cast<std::uint16_t>(Byte(bytes, at) | Byte(bytes, at + 1) << 8);
      at += 2;
    }
    if ((flag & kNoiseFollows) != 0) {
      if (at == bytes.size()) return std::nullopt;
      frame.noise = Byte(bytes, at++);
      if (frame.noise == kEndNoise) return at;
    }
    frames.push_back(frame);
    state = frame;
  }
  return std::nullopt;
}

// "at byte 1234 (0x4D2)".
std::string AtByte(std::size_t at) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t rest = at; hex.empty() || rest > 0; rest /= 16)
    hex.insert(hex.begin(), kDigits[rest % 16]);
  return "byte " + std::to_string(at) + " (0x" + hex + ")";
}

}  // namespace

BankFrame ToBankFrame(const FrameRecord& frame, bool noise) {
  BankFrame bank;
  bank.tone = frame.frequency;
  bank.volume = std::min(frame.volume, kLoudest);
  bank.noiseOn = noise && frame.noise != 0;
  bank.noise = bank.noiseOn ? std::min(frame.noise, kLongestNoise) : 0;
  return bank;
}

FrameRecord FromBankFrame(const BankFrame& frame) {
  return {frame.tone, frame.volume, frame.noiseOn ? frame.noise : std::uint8_t{0}};
}

std::string EncodeBankEffect(std::span<const BankFrame> frames) {
  std::string out;
  out.reserve(frames.size() * 2 + 2);
  std::optional<std::uint16_t> tone;
  std::optional<std::uint8_t> noise;
  for (const BankFrame& frame : frames) {
    std::uint8_t flag = frame.volume & kVolumeBits;
    if (!frame.toneOn) flag |= kToneOff;
    if (!frame.noiseOn) flag |= kNoiseOff;
    const bool newTone = tone != frame.tone;
    // A noise period is written only where noise plays; the chip keeps the last one.
    const bool newNoise = frame.noiseOn && noise != frame.noise;
    if (newTone) flag |= kToneFollows;
    if (newNoise) flag |= kNoiseFollows;
    out += static_cast<char>(flag);
    if (newTone) {
      out += static_cast<char>(frame.tone & 0xFF);
      out += static_cast<char>(frame.tone >> 8);
      tone = frame.tone;
    }
    if (newNoise) {
      out += static_cast<char>(frame.noise);
      noise = frame.noise;
    }
  }
  out += static_cast<char>(kEndFlag);
  out += static_cast<char>(kEndNoise);
  return out;
}

std::string EffectFile(std::span<const FrameRecord> frames, bool noise) {
  std::vector<BankFrame> bank;
  bank.reserve(frames.size());
  for (const FrameRecord& frame : frames) bank.push_back(ToBankFrame(frame, noise));
  return EncodeBankEffect(bank);
}

BankResult WriteBank(std::span<const Effect> effects, const BankOptions& options) {
  BankResult result;
  if (effects.size() > kBankMaxEffects) {
    result.error = "a bank holds at most " + std::to_string(kBankMaxEffects) + " effects, not " +
                   std::to_string(effects.size());
    return result;
  }
  if (effects.empty()) {
    result.error = "a bank cannot hold no effects: its count 0 means 256";
    return result;
  }
  std::string& out = result.bytes;
  out.assign(1 + 2 * effects.size(), '\0');
  out[0] = static_cast<char>(effects.size() & 0xFF);  // 256 is written as 0
  for (std::size_t i = 0; i < effects.size(); ++i) {
    // The offset counts from the entry's second byte, where the player's pointer is.
    const std::size_t offset = out.size() - (2 + 2 * i);
    if (offset > 0xFFFF) {
      result.error = "the effects before effect " + std::to_string(i) +
                     " take more than the 65535 bytes a bank's offset reaches";
      result.bytes.clear();
      return result;
    }
    out[1 + 2 * i] = static_cast<char>(offset & 0xFF);
    out[2 + 2 * i] = static_cast<char>(offset >> 8);
    out += EffectFile(effects[i].frames.records(), options.noise);
    if (options.names) {
      const std::string& name = effects[i].name;
      out.append(name, 0, name.find('\0'));
      out += '\0';
    }
  }
  return result;
}

BankResult ReadBank(std::string_view bytes) {
  BankResult result;
  if (bytes.empty()) {
    result.error = "the bank is empty";
    return result;
  }
  const std::size_t count = Byte(bytes, 0) == 0 ? kBankMaxEffects : Byte(bytes, 0);
  const std::size_t table = 1 + 2 * count;
  if (bytes.size() < table) {
    result.error = "the bank's count says " + std::to_string(count) + " effects, whose table of " +
                   std::to_string(table) + " bytes does not fit in its " +
                   std::to_string(bytes.size()) + " bytes";
    return result;
  }
  std::vector<std::size_t> starts(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t offset =
        std::size_t{Byte(bytes, 1 + 2 * i)} | std::size_t{Byte(bytes, 2 + 2 * i)} << 8;
    starts[i] = 2 + 2 * i + offset;
    if (starts[i] < table || starts[i] >= bytes.size()) {
      result.error = "effect " + std::to_string(i) + "'s offset points to " + AtByte(starts[i]) +
                     ", outside the bank's data (bytes " + std::to_string(table) + " to " +
                     std::to_string(bytes.size() - 1) + ")";
      return result;
    }
  }
  // A name fills what lies between an effect's end mark and the next effect's data.
  std::set<std::size_t> sorted(starts.begin(), starts.end());
  result.effects.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    BankEffect& effect = result.effects[i];
    const std::optional<std::size_t> end = DecodeEffect(bytes, starts[i], effect.frames);
    if (!end) {
      result.error = "effect " + std::to_string(i) + " (data from " + AtByte(starts[i]) +
                     ") has no end mark before the bank ends";
      result.effects.clear();
      return result;
    }
    const auto next = sorted.upper_bound(starts[i]);
    const std::size_t limit = next == sorted.end() ? bytes.size() : std::max(*next, *end);
    const std::string_view rest = bytes.substr(*end, limit - *end);
    effect.name = std::string(rest.substr(0, rest.find('\0')));
  }
  return result;
}

BankResult ReadEffectFile(std::string_view bytes) {
  BankResult result;
  if (bytes.empty()) {
    result.error = "the effect is empty";
    return result;
  }
  BankEffect& effect = result.effects.emplace_back();
  const std::optional<std::size_t> end = DecodeEffect(bytes, 0, effect.frames);
  if (!end || *end != bytes.size()) {
    result.error = !end ? "the effect has no end mark before the file ends"
                        : "the effect's end mark at " + AtByte(*end - 2) + " is followed by " +
                              std::to_string(bytes.size() - *end) + " more bytes";
    result.effects.clear();
  }
  return result;
}

EffectsFileKind KindOfEffectsFile(std::string_view start) {
  // UTF-16 and UTF-32 documents, with a byte order mark or without, as XML's own rules
  // for telling the encoding see them. No bank starts so: its first offset points past
  // its table, which these bytes would not.
  constexpr std::string_view kWide[] = {
      {"\xFF\xFE", 2}, {"\xFE\xFF", 2}, {"<\0", 2}, {"\0<", 2}, {"\0\0\0<", 4}};
  for (const std::string_view wide : kWide) {
    if (start.starts_with(wide)) return EffectsFileKind::kXml;
  }
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  const std::size_t first = start.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || start[first] != '<') return EffectsFileKind::kBank;
  const std::string_view after = start.substr(first + 1, 8);
  const bool control = std::any_of(after.begin(), after.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < '\t'; });
  return control ? EffectsFileKind::kBank : EffectsFileKind::kXml;
}

BankResult ReadBankOrEffect(std::string_view bytes, std::optional<EffectsFileKind> named) {
  const bool effectFirst = named == EffectsFileKind::kEffect;
  BankResult first = effectFirst ? ReadEffectFile(bytes) : ReadBank(bytes);
  if (first.error.empty()) return first;
  BankResult second = effectFirst ? ReadBank(bytes) : ReadEffectFile(bytes);
  if (second.error.empty()) return second;
  if (named) return first;
  first.error =
      "neither an effects bank (" + first.error + ") nor a single effect (" + second.error + ")";
  return first;
}

}  // namespace fx::model
