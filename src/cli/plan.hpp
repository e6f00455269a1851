// The plan of a command line's run, made before any input is read: the destination of
// every input, and the same-file checks that refuse a run whose outputs would overwrite an
// input or each other.
#pragma once

#include <string>
#include <vector>

#include "cli/options.hpp"
#include "platform/os_path.hpp"

namespace fx::cli {

// Where a run writes, or why it must not start.
struct Plan {
  // The destination of each input, in order ("-": standard output); with --player-only,
  // the routine's one destination.
  std::vector<std::string> destinations;
  // The usage error that stops the run before anything is read or written; empty when
  // the run can go.
  std::string refusal;
  // True when standard error is an input: the run stops without a word, since any
  // message would write into it.
  bool silent = false;
};

// The extension of the format's files, with its dot.
const char* FormatExtension(Format format);

// Names every destination of `options` and checks them against the inputs and each other.
Plan MakePlan(const Options& options, platform::OsPaths& paths);

}  // namespace fx::cli
