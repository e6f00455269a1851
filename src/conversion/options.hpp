// What a conversion is asked for: the output form and its settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "asm/emit.hpp"
#include "model/machine.hpp"
#include "player/player.hpp"

namespace fx::conversion {

// The output form: assembler source, C definitions (.c), C declarations (.h), binary, an
// effects bank (.afb), one single-effect file per effect (.afx).
enum class Format { kAsm, kC, kH, kBin, kAfb, kAfx };

// Everything the command line asks for.
struct Options {
  // The effects files, "-" for standard input.
  std::vector<std::string> inputs;
  // -o: the one destination, "-" for standard output; empty: one file per input.
  std::string output;
  // --output-dir: where the per-input files go; empty: beside each input.
  std::string outputDir;
  Format format = Format::kAsm;
  // Syntax, noise, table, comments and origin of the output.
  assembly::EmitOptions emit;
  // --afb-names: a bank holds the effects' names.
  bool bankNames = true;
  // Warnings are errors.
  bool strict = false;
  // No warnings on standard error (errors, and warnings made errors by strict, still show).
  bool quiet = false;
  // A file damaged after its root element is converted as far as it was read.
  bool keepGoing = false;
  // Prints the effects instead of writing output.
  bool list = false;
  // --player: the player routine follows the data in the same source.
  bool player = false;
  // --player-only: the routine alone, from no input.
  bool playerOnly = false;
  // --machine: the computer the player drives and whose chip clock the preview plays at.
  std::optional<model::Machine> machine;
  // --channel: the chip channels the player may use.
  player::ChannelSet channels = player::kChannelC;
  // --player-ram: where the player's variables go.
  std::optional<std::uint16_t> playerRam;
  // --player-buffer: the register image the player works on instead of the chip.
  std::optional<std::uint16_t> playerBuffer;
  // --preview: the preview page of the one input, written instead of the conversion.
  std::string preview;
  // --wav: the folder for one sound file per effect, written instead of the conversion.
  std::string wavDir;
};

}  // namespace fx::conversion
