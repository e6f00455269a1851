#include "cli/driver.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "conversion/engine.hpp"
#include "conversion/sink.hpp"

namespace fx::cli {
namespace {

// Messages on standard error, one line each; once standard error fails, none.
class Reporter {
 public:
  Reporter(platform::OsFiles& files, platform::OsPaths& paths)
      : files_(files), handle_(paths.Standard(platform::StandardStream::kError)) {}

  // "fx2asm-cli: WHERE: KIND: MESSAGE", without WHERE when it is empty.
  void Say(const std::string& where, const char* kind, const std::string& message) {
    std::string line = std::string(kProgram) + ": ";
    if (!where.empty()) line += where + ": ";
    line += std::string(kind) + ": " + message + "\n";
    if (handle_ != platform::kNoHandle && !conversion::WriteAll(files_, handle_, line))
      handle_ = platform::kNoHandle;
  }
  void Error(const std::string& where, const std::string& message) { Say(where, "error", message); }

 private:
  platform::OsFiles& files_;
  platform::OsHandle handle_;
};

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

// Tells the warnings on standard error as the run finds them.
class WarningLines final : public conversion::WarningSink {
 public:
  explicit WarningLines(Reporter& report) : report_(report) {}
  void Warn(const std::string& where, bool asError, const std::string& message) override {
    report_.Say(where, asError ? "error" : "warning", message);
  }

 private:
  Reporter& report_;
};

// Says the errors of an outcome; true when it is clean.
bool Tell(Reporter& report, const conversion::Outcome& outcome, bool& usage) {
  for (const conversion::Problem& problem : outcome.problems)
    report.Error(problem.where, problem.message);
  usage = usage || outcome.kind == conversion::FailureKind::kUsage;
  return outcome.done();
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
    // A folder is no stream: its reading says it cannot be read. A folder's "." is a
    // folder too; a device's is nothing.
    if (paths.Kind(input.c_str()) == platform::PathKind::kOther &&
        paths.Kind(conversion::TextOf(conversion::PathOf(input) / ".").c_str()) !=
            platform::PathKind::kOther)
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

int RunCommandLine(const CommandLine& commandLine, platform::OsFiles& files,
                   platform::OsPaths& paths) {
  Reporter report(files, paths);
  switch (commandLine.action) {
    case Action::kHelp:
    case Action::kVersion: {
      const platform::OsHandle out = paths.Standard(platform::StandardStream::kOutput);
      if (out == platform::kNoHandle || !conversion::WriteAll(files, out, commandLine.text)) {
        report.Error("<stdout>",
                     conversion::WithReason("cannot write all of the text", files.LastError()));
        return kExitFailed;
      }
      return kExitClean;
    }
    case Action::kUsageError:
      report.Error({}, commandLine.text + " (see " + kProgram + " --help)");
      return kExitUsage;
    case Action::kConvert:
      break;
  }

  const Options& options = commandLine.options;
  WarningLines warnings(report);
  bool usage = false;
  if (options.playerOnly) {
    conversion::Engine engine(options, files, paths, warnings);
    const bool written = Tell(report,
                              engine.WriteText(options.output.empty() ? "-" : options.output,
                                               conversion::PlayerFor(options)),
                              usage);
    return Tell(report, engine.Commit(), usage) && written ? kExitClean : kExitFailed;
  }
  // Messages go to standard error: when that is an input, nothing at all is written.
  for (const std::string& input : options.inputs) {
    if (conversion::SameFile(conversion::NamedFile(paths, "-", platform::StandardStream::kError),
                             conversion::NamedFile(paths, input, platform::StandardStream::kInput)))
      return kExitUsage;
  }
  std::vector<std::string> outputs;
  for (const std::string& input : options.inputs) outputs.push_back(Destination(options, input));
  if (!options.preview.empty() &&
      conversion::OverInput(paths, options.preview, options.inputs.front())) {
    report.Error({}, "the preview " + Shown(options.preview, "-") + " would overwrite the input " +
                         Shown(options.inputs.front(), "<stdin>"));
    return kExitUsage;
  }
  if (options.list) {
    // The list goes to standard output, which must not be an input (as with `cat`).
    for (const std::string& input : options.inputs) {
      if (!conversion::OverInput(paths, "-", input)) continue;
      report.Error({}, "standard output is the input " + Shown(input, "<stdin>"));
      return kExitUsage;
    }
  }
  if (!options.list && options.preview.empty() && options.wavDir.empty()) {
    const std::string stream = StreamWithoutDestination(options, paths);
    if (!stream.empty()) {
      report.Error({}, stream +
                           " is no regular file, so nothing is written beside it: give "
                           "-o FILE or --output-dir DIR");
      return kExitUsage;
    }
  }
  if (!options.list && options.preview.empty() && options.wavDir.empty() &&
      options.format != Format::kAfx) {
    const std::string clash = CheckDestinations(options, outputs, paths);
    if (!clash.empty()) {
      report.Error({}, clash);
      return kExitUsage;
    }
  }
  conversion::Engine engine(options, files, paths, warnings);
  bool clean = true;
  for (std::size_t i = 0; i < options.inputs.size(); ++i)
    clean = Tell(report, engine.Convert(options.inputs[i], outputs[i]), usage) && clean;
  clean = Tell(report, engine.Commit(), usage) && clean;
  if (usage) return kExitUsage;
  return clean ? kExitClean : kExitFailed;
}

}  // namespace fx::cli
