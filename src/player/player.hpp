// The Z80 routine that plays converted effects on the AY-3-8910, written as source in
// the syntax chosen for the data.
#pragma once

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

// The chip channel the effects play on.
enum class Channel { kA, kB, kC };

// What the generated routine is for.
struct PlayerOptions {
  assembly::Syntax syntax;
  Machine machine = Machine::kMsx;
  Channel channel = Channel::kC;
  // True for frames of three bytes (tone, volume, noise), false for two.
  bool noise = true;
};

// The routine's source text: labels `prefix_INIT`, `_START`, `_FRAME`, `_STOP` and the
// byte `_PLAYING`, under the syntax's label prefix; lines end as the syntax says.
std::string PlayerSource(const PlayerOptions& options);

// The full name of one of the routine's labels ("INIT", "START", ...) under the prefix.
std::string PlayerLabel(const assembly::Syntax& syntax, std::string_view name);

// "msx", "spectrum" or "cpc"; none for any other text.
std::optional<Machine> ParseMachine(std::string_view text);

// "a", "b" or "c" (either case); none for any other text.
std::optional<Channel> ParseChannel(std::string_view text);

}  // namespace fx::player
