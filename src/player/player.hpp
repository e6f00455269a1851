// The Z80 routine that plays converted effects on the AY-3-8910, written as source in
// the syntax chosen for the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "asm/syntax.hpp"

namespace fx::player {

// The computer whose sound chip the routine drives, and so the ports it uses.
enum class Machine {
  // Ports 0xA0 (select), 0xA1 (write), 0xA2 (read).
  kMsx,
  // ZX Spectrum 128K, +2 and +3: ports 0xFFFD (select, read) and 0xBFFD (write).
  kSpectrum,
  // Amstrad CPC: the chip behind the 8255 PPI (port A 0xF4xx, port C 0xF6xx, control 0xF7xx).
  kCpc
};

// The chip channels the effects may play on: bit 0 channel A, bit 1 B, bit 2 C.
using ChannelSet = std::uint8_t;

// Channel C alone, the default.
constexpr ChannelSet kChannelC = 4;

// What the generated routine is for.
struct PlayerOptions {
  assembly::Syntax syntax;
  Machine machine = Machine::kMsx;
  ChannelSet channels = kChannelC;
  // True for frames of three bytes (tone, volume, noise), false for two.
  bool noise = true;
  // Where the routine's variables go; none keeps them inside the routine (classic) or in
  // the _DATA area (sdas).
  std::optional<std::uint16_t> ram;
};

// The routine's source text: labels `prefix_INIT`, `_START`, `_START_PRIORITY`, `_FRAME`,
// `_STOP`, `_STOP_A` (and so on for each channel of the set) and the byte `_PLAYING`,
// under the syntax's label prefix; lines end as the syntax says.
std::string PlayerSource(const PlayerOptions& options);

// The bytes of variables the routine needs for `channels`.
int PlayerRamBytes(ChannelSet channels);

// The full name of one of the routine's labels ("INIT", "START", ...) under the prefix.
std::string PlayerLabel(const assembly::Syntax& syntax, std::string_view name);

// "msx", "spectrum" or "cpc"; none for any other text.
std::optional<Machine> ParseMachine(std::string_view text);

// A set of channels: one to three of the letters a, b and c, each at most once, in any
// order and either case; none for any other text.
std::optional<ChannelSet> ParseChannels(std::string_view text);

}  // namespace fx::player
