// Effects banks and single effects from random bytes, read with every extension's kind:
// a read ends with effects or with an error, never both; names hold no NUL. What was read
// and is written again reads back the same: each effect's data alone (frames as held,
// the noise period counted only where noise is on), and the whole bank through our frames
// (as the command line converts one bank into another).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "model/bank.hpp"
#include "model/frames.hpp"

namespace {

using namespace fx;
using model::BankFrame;

// What a player of banks plays of a frame: the noise period only where noise is on.
BankFrame Heard(BankFrame frame) {
  if (!frame.noiseOn) frame.noise = 0;
  return frame;
}

void CheckRead(const model::BankResult& read) {
  Require(read.error.empty() != read.effects.empty());
  Require(read.effects.size() <= model::kBankMaxEffects);
  Require(read.bytes.empty());
  std::vector<model::Effect> ours;
  for (const model::BankEffect& effect : read.effects) {
    Require(effect.name.find('\0') == std::string::npos);
    // The effect's data alone, written compactly, reads back as the same frames.
    const model::BankResult again = model::ReadEffectFile(model::EncodeBankEffect(effect.frames));
    Require(again.error.empty() && again.effects.size() == 1);
    const std::vector<BankFrame>& frames = again.effects[0].frames;
    Require(frames.size() == effect.frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
      Require(Heard(frames[i]) == Heard(effect.frames[i]));
    model::Effect& our = ours.emplace_back();
    our.name = effect.name;
    for (const BankFrame& frame : effect.frames) our.frames.Append() = model::FromBankFrame(frame);
  }
  if (ours.empty()) return;
  // Through our frames into a bank with names and back.
  const model::BankResult written = model::WriteBank(ours, {});
  if (!written.error.empty()) {
    // Only data past what an offset reaches is refused.
    Require(written.bytes.empty() && written.error.find("65535") != std::string::npos);
    return;
  }
  const model::BankResult back = model::ReadBank(written.bytes);
  Require(back.error.empty() && back.effects.size() == ours.size());
  for (std::size_t e = 0; e < ours.size(); ++e) {
    Require(back.effects[e].name == ours[e].name);
    Require(back.effects[e].frames.size() == ours[e].frames.size());
    for (std::size_t i = 0; i < ours[e].frames.size(); ++i) {
      Require(Heard(back.effects[e].frames[i]) ==
              Heard(model::ToBankFrame(ours[e].frames[i], true)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const model::EffectsFileKind kind = model::KindOfEffectsFile(bytes);
  Require(kind != model::EffectsFileKind::kEffect);
  for (const std::optional<model::EffectsFileKind> named :
       {std::optional<model::EffectsFileKind>(), std::optional(model::EffectsFileKind::kBank),
        std::optional(model::EffectsFileKind::kEffect)}) {
    CheckRead(model::ReadBankOrEffect(bytes, named));
  }
  CheckRead(model::ReadBank(bytes));
  const model::BankResult one = model::ReadEffectFile(bytes);
  CheckRead(one);
  Require(one.effects.size() <= 1);
  return 0;
}
