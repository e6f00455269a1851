#include "cli/plan.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "conversion/engine.hpp"

namespace fx::cli {
namespace {

// How a file is named in messages.
std::string Shown(const std::string& path, const char* stream) {
  return conversion::ShownPath(path, stream);
}

// The destination of an input; "-" for standard output.
std::string Destination(const Options& options, const std::string& input) {
  if (!options.output.empty()) return options.output;
  if (input == "-") return "-";
  std::filesystem::path path = conversion::PathOf(input);
  path.replace_extension(FormatExtension(options.format));
  if (!options.outputDir.empty())
    return conversion::TextOf(conversion::PathOf(options.outputDir) / path.filename());
  return conversion::TextOf(path);
}

// The first input (but standard input) that is a device, a pipe or a descriptor's name
// (/dev/stdin, /dev/fd/N) and has no destination of its own: a name beside it would be a
// file in /dev or /proc. Empty when there is none.
std::string StreamWithoutDestination(const Options& options, platform::OsPaths& paths) {
  if (!options.output.empty() || !options.outputDir.empty()) return {};
  for (const std::string& input : options.inputs) {
    if (input == "-") continue;
    const std::optional<platform::WriteTarget> target = paths.Resolve(input.c_str());
    if (target && target->stream != platform::kNoHandle) return input;
    // A folder is no stream: its reading says it cannot be read.
    if (paths.Kind(input.c_str()) == platform::PathKind::kOther && !paths.IsFolder(input.c_str()))
      return input;
  }
  return {};
}

// Why the destinations cannot be written as planned; empty when they can.
std::string CheckDestinations(const Options& options, const std::vector<std::string>& outputs,
                              platform::OsPaths& paths) {
  std::vector<conversion::NamedFile> inputs;
  for (const std::string& input : options.inputs)
    inputs.emplace_back(paths, input, platform::StandardStream::kInput);
  std::vector<conversion::NamedFile> named;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const conversion::NamedFile& output =
        named.emplace_back(paths, outputs[i], platform::StandardStream::kOutput);
    for (const conversion::NamedFile& input : inputs) {
      // An input that is not there is no file to overwrite: its run says it is missing.
      if (conversion::SameFile(output, input) &&
          (input.identity || paths.Kind(input.path.c_str()) != platform::PathKind::kMissing))
        return "the output " + Shown(outputs[i], "<stdout>") + " would overwrite the input " +
               Shown(input.path, "<stdin>");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (conversion::SameFile(output, named[j]))
        return Shown(options.inputs[j], "standard input") + " and " +
               Shown(options.inputs[i], "standard input") + " would both write " +
               Shown(outputs[i], "standard output");
    }
  }
  return {};
}

}  // namespace

const char* FormatExtension(Format format) {
  switch (format) {
    case Format::kAsm:
      return ".asm";
    case Format::kC:
      return ".c";
    case Format::kH:
      return ".h";
    case Format::kBin:
      return ".bin";
    case Format::kAfb:
      return ".afb";
    case Format::kAfx:
      return ".afx";
  }
  return "";
}

Plan MakePlan(const Options& options, platform::OsPaths& paths) {
  Plan plan;
  if (options.playerOnly) {
    plan.destinations.push_back(options.output.empty() ? "-" : options.output);
    return plan;
  }
  // Messages go to standard error: when that is an input, nothing at all is written.
  for (const std::string& input : options.inputs) {
    if (conversion::SameFile(
            conversion::NamedFile(paths, "-", platform::StandardStream::kError),
            conversion::NamedFile(paths, input, platform::StandardStream::kInput))) {
      plan.silent = true;
      return plan;
    }
  }
  for (const std::string& input : options.inputs)
    plan.destinations.push_back(Destination(options, input));
  if (!options.preview.empty() &&
      conversion::OverInput(paths, options.preview, options.inputs.front())) {
    plan.refusal = ("the preview " + Shown(options.preview, "-") + " would overwrite the input " +
                    Shown(options.inputs.front(), "<stdin>"));
    return plan;
  }
  if (options.list) {
    // The list goes to standard output, which must not be an input (as with `cat`).
    for (const std::string& input : options.inputs) {
      if (!conversion::OverInput(paths, "-", input)) continue;
      plan.refusal = ("standard output is the input " + Shown(input, "<stdin>"));
      return plan;
    }
  }
  if (!options.list && options.preview.empty() && options.wavDir.empty()) {
    const std::string stream = StreamWithoutDestination(options, paths);
    if (!stream.empty()) {
      plan.refusal = (stream +
                      " is no regular file, so nothing is written beside it: give "
                      "-o FILE or --output-dir DIR");
      return plan;
    }
  }
  if (!options.list && options.preview.empty() && options.wavDir.empty() &&
      options.format != Format::kAfx) {
    const std::string clash = CheckDestinations(options, plan.destinations, paths);
    if (!clash.empty()) {
      plan.refusal = clash;
      return plan;
    }
  }
  return plan;
}

}  // namespace fx::cli
