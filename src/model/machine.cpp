#include "model/machine.hpp"

namespace fx::model {

std::int64_t DoubleChipClock(Machine machine) {
  switch (machine) {
    case Machine::kMsx:
      return 3579545;
    case Machine::kSpectrum:
      return 3546800;
    case Machine::kCpc:
      return 2000000;
  }
  return 2000000;
}

double ChipClock(Machine machine) {
  return static_cast<double>(DoubleChipClock(machine)) / 2.0;
}

std::optional<Machine> ParseMachine(std::string_view text) {
  if (text == "msx") return Machine::kMsx;
  if (text == "spectrum") return Machine::kSpectrum;
  if (text == "cpc") return Machine::kCpc;
  return std::nullopt;
}

}  // namespace fx::model
