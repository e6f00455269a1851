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

namespace {

// Each machine's name on the command line.
struct Named {
  Machine machine;
  std::string_view name;
};
constexpr Named kNames[] = {
    {Machine::kMsx, "msx"}, {Machine::kSpectrum, "spectrum"}, {Machine::kCpc, "cpc"}};

}  // namespace

std::optional<Machine> ParseMachine(std::string_view text) {
  for (const Named& named : kNames)
    if (text == named.name) return named.machine;
  return std::nullopt;
}

std::string_view MachineName(Machine machine) {
  for (const Named& named : kNames)
    if (machine == named.machine) return named.name;
  return {};
}

}  // namespace fx::model
