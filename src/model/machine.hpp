// The computers whose sound chip plays the effects, and the chip's clock on each.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace fx::model {

// The computer whose sound chip the routine drives, and so the ports it uses.
enum class Machine {
  // Ports 0xA0 (select), 0xA1 (write), 0xA2 (read).
  kMsx,
  // ZX Spectrum 128K, +2 and +3: ports 0xFFFD (select, read) and 0xBFFD (write).
  kSpectrum,
  // Amstrad CPC: the chip behind the 8255 PPI (port A 0xF4xx, port C 0xF6xx, control 0xF7xx).
  kCpc
};

// Twice the chip's clock in Hz, a whole number on every machine: 3579545 (MSX, the NTSC
// colour carrier), 3546800 (Spectrum 128), 2000000 (CPC).
std::int64_t DoubleChipClock(Machine machine);

// The chip's clock in Hz: 1789772.5 (MSX), 1773400 (Spectrum 128), 1000000 (CPC).
double ChipClock(Machine machine);

// "msx", "spectrum" or "cpc"; none for any other text.
std::optional<Machine> ParseMachine(std::string_view text);

// The name ParseMachine takes for `machine`.
std::string_view MachineName(Machine machine);

}  // namespace fx::model
