// Effects banks on the command line: the .afb or .afx files of an input's effects, and a
// bank read as an input.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "conversion/options.hpp"
#include "conversion/source.hpp"
#include "model/bank.hpp"
#include "model/frames.hpp"
#include "platform/os_file.hpp"

namespace fx::conversion {

// One file to write.
struct BankFile {
  // Where: "-" for standard output.
  std::string path;
  std::string bytes;
};

// The files of a bank output, or why there are none.
struct BankOutput {
  // Why the input's effects cannot be written so; empty when they can.
  std::string error;
  std::vector<BankFile> files;
};

// With --format afb the bank at `destination`; with afx one file per effect, named after
// its label as --wav names its files, into --output-dir or the input's folder, or the one
// effect to `destination` when -o names it or the input is standard input.
BankOutput BankOutputOf(const Options& options, const std::string& input,
                        const std::string& destination, std::span<const model::Effect> effects);

// True when the input's name ends in .fx, as an effects file's does.
bool NamedAsEffectsFile(const Input& input);

// True when the input is no XML but a bank or single effect, told by its first bytes.
// A file that cannot be read is left to the XML reading, which says why.
bool IsBankInput(const Input& input, platform::OsFiles& files);

// The effects of a bank input, read whole (a .afx name tries a single effect first);
// an error for a damaged one or a file that cannot be read, with the system's reason.
model::BankResult ReadBankInput(const Input& input, platform::OsFiles& files);

// A bank effect's frames as the bank holds them; none for an effects file's.
using BankFrames = std::span<const model::BankFrame>;

// Receives an effect's name and its frames as a bank holds them; its frames as ours are
// in the list given to EachEffectOf.
using EffectVisitor = std::function<void(std::string, BankFrames)>;

// Hands each effect of the input to `visit`, its frames in `frames`: an effects file's as
// it is parsed (StreamInput, which records the reading in `reading`), or, when `bank` holds what
// ReadBankInput read of it, each of the bank's, its frames as FromBankFrame makes them (a bank is
// read once, so `reading` stays as it is); how parsing ended (a bank's as a whole document's).
xml::LoadResult EachEffectOf(const Input& input, const std::vector<model::BankEffect>* bank,
                             platform::OsFiles& files, model::FrameList& frames,
                             const EffectVisitor& visit, Reading& reading);

}  // namespace fx::conversion
