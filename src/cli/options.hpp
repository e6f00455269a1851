// The command line of fx2asm-cli: the option table, its parsing and its checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/options.hpp"
#include "text/format.hpp"

namespace fx::cli {

// The program's name in messages.
inline constexpr const char* kProgram = "fx2asm-cli";

// The output form and everything the command line asks of a conversion.
using conversion::Format;
using conversion::Options;

// What the command line asks the program to do.
enum class Action { kConvert, kHelp, kVersion, kUsageError };

// The result of parsing.
struct CommandLine {
  Action action = Action::kUsageError;
  Options options;
  // The help or version text (ending in a line end), or the one-line usage error.
  std::string text;
};

// How messages show a name (text::QuotedName).
using text::QuotedName;

// Parses and checks argv[1..argc-1]; never throws.
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace fx::cli
