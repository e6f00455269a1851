// The Z80 routine that plays converted effects on the AY-3-8910, written as source in
// the syntax chosen for the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "asm/syntax.hpp"
#include "model/machine.hpp"

namespace fx::player {

// The chip channels the effects may play on: bit 0 channel A, bit 1 B, bit 2 C.
using ChannelSet = std::uint8_t;

// Channel C alone, the default.
constexpr ChannelSet kChannelC = 4;

// What the generated routine is for.
struct PlayerOptions {
  assembly::Syntax syntax;
  model::Machine machine = model::Machine::kMsx;
  ChannelSet channels = kChannelC;
  // True for frames of three bytes (tone, volume, noise), false for two.
  bool noise = true;
  // Where the routine's variables go; none keeps them inside the routine (classic) or in
  // the _DATA area (sdas).
  std::optional<std::uint16_t> ram;
  // The register-buffer form: FRAME, START and STOP work on the 14-byte register image
  // at this address (registers 0 to 13 in order) instead of the chip, and SEND writes the
  // image to the chip.
  std::optional<std::uint16_t> buffer;
};

// The routine's source text: labels `prefix_INIT`, `_START`, `_START_PRIORITY` (and its C
// entry `_START_PRIORITY_C`: priority in E), `_FRAME`,
// `_STOP`, `_STOP_A` (and so on for each channel of the set) and the byte `_PLAYING`,
// under the syntax's label prefix; lines end as the syntax says.
std::string PlayerSource(const PlayerOptions& options);

// The C header of the routine's entry points for SDCC and z88dk (prototypes under the
// syntax's label prefix, PLAYING as an extern volatile byte, START_PRIORITY as a macro
// over the C entry START_PRIORITY_C), with the command that writes the routine they
// call; lines end as the syntax says.
std::string PlayerCHeader(const PlayerOptions& options);

// The bytes of variables the routine needs for `channels`.
int PlayerRamBytes(ChannelSet channels);

// The full name of one of the routine's labels ("INIT", "START", ...) under the prefix.
std::string PlayerLabel(const assembly::Syntax& syntax, std::string_view name);

// A set of channels: one to three of the letters a, b and c, each at most once, in any
// order and either case; none for any other text.
std::optional<ChannelSet> ParseChannels(std::string_view text);

}  // namespace fx::player
