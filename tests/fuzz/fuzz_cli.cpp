// The command-line converter over in-memory files: a random command line is parsed and
// run once without faults, then twice with the same planned failures of writes, closes,
// syncs, new files and renames. Standard input and output may be a.fx itself (as with
// `<a.fx`, `>>a.fx` and `1<>a.fx`). Every run ends with status 0, 1 or 2 and leaves no
// temporary file; messages are whole lines; an input is never changed; a usage error
// writes nothing; a file is either as it was or as the run without faults wrote it, and
// all of them are with status 0; the two runs with faults leave the same files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/driver.hpp"
#include "cli/options.hpp"
#include "fuzz/fuzz_support.hpp"
#include "support/memory_files.hpp"
#include "support/memory_paths.hpp"

namespace {

using namespace fx;
using test::MemoryPaths;

// The kinds of call that can be made to fail.
enum class Fault { kNone, kWrite, kShortWrite, kClose, kSync, kCreate, kReplace };
constexpr int kFaultKinds = 7;

// One planned failure: the kind of call and its number among the calls of that kind.
struct PlannedFault {
  Fault kind = Fault::kNone;
  int number = 0;
};

// What the fuzzer's input asks for.
struct Plan {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> files;
  PlannedFault faults[2];
  // The bytes that a short write lets through.
  std::int32_t shortWrite = 0;
  // The files standard input reads and standard output writes after.
  std::string input = MemoryPaths::kStandardInput;
  std::string output = MemoryPaths::kStandardOutput;
};

// Names that are not regular files: folders for --output-dir and --wav, a device.
const char* const kOthers[] = {"out", "wav", "dev"};

bool IsStream(const std::string& path) {
  return path == MemoryPaths::kStandardInput || path == MemoryPaths::kStandardOutput ||
         path == MemoryPaths::kStandardError;
}

bool IsOther(const std::string& path) {
  for (const char* other : kOthers) {
    if (path == other) return true;
  }
  return false;
}

// One run's end: its status, every file (the streams included), and how many calls of
// each kind of fault it made; the files its inputs name.
struct Outcome {
  int status = 0;
  std::vector<std::string> inputs;
  std::map<std::string, std::string> files;
  std::vector<std::string> leftOver;
  int calls[kFaultKinds] = {};
  bool operator==(const Outcome&) const = default;
};

// Runs the plan's command line, with the planned failures when `faults`.
Outcome Run(const Plan& plan, bool faults) {
  test::MemoryFiles files;
  for (const auto& [path, bytes] : plan.files) files.Put(path, bytes);
  MemoryPaths paths(files);
  for (const char* other : kOthers) paths.PutOther(other);
  paths.StreamOn(platform::StandardStream::kInput, plan.input);
  paths.StreamOn(platform::StandardStream::kOutput, plan.output);
  for (const PlannedFault& fault : plan.faults) {
    if (!faults) break;
    switch (fault.kind) {
      case Fault::kNone:
        break;
      case Fault::kWrite:
        files.FailWrite(fault.number);
        break;
      case Fault::kShortWrite:
        files.ShortenWrite(fault.number, plan.shortWrite);
        break;
      case Fault::kClose:
        files.FailClose(fault.number);
        break;
      case Fault::kSync:
        paths.FailSync(fault.number);
        break;
      case Fault::kCreate:
        paths.FailCreate(fault.number);
        break;
      case Fault::kReplace:
        paths.FailReplace(fault.number);
        break;
    }
  }
  std::vector<const char*> argv = {"fx2asm-cli"};
  for (const std::string& argument : plan.arguments) argv.push_back(argument.c_str());
  const cli::CommandLine commandLine =
      cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  Outcome outcome;
  // The help and the version read no input: what they print may go where the shell sends it.
  if (commandLine.action == cli::Action::kConvert) {
    for (const std::string& input : commandLine.options.inputs)
      outcome.inputs.push_back(input == "-" ? plan.input : input);
  }
  outcome.status = cli::RunCommandLine(commandLine, files, paths);
  outcome.files = files.all();
  outcome.leftOver = paths.LeftOver();
  const int writes = static_cast<int>(files.writes().size());
  const int counts[kFaultKinds] = {
      0, writes, writes, files.closes(), paths.syncs(), paths.creates(), paths.replaces()};
  std::copy(std::begin(counts), std::end(counts), outcome.calls);
  return outcome;
}

std::string FileOf(const Outcome& outcome, const char* path) {
  const auto found = outcome.files.find(path);
  return found != outcome.files.end() ? found->second : std::string();
}

// Every line of standard error is one whole message of the program.
bool MessagesAreLines(std::string_view text) {
  if (text.empty()) return true;
  if (text.back() != '\n') return false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (text.substr(at, 12) != "fx2asm-cli: ") return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

// Input: five plan bytes, then parts parted by 0xFF bytes: the arguments (one a line),
// a.fx, b.fx, standard input and an a.asm from before (each only when its part is there).
// Plan bytes 0 and 1 pick the first failure: its kind, and which of the calls of that kind
// that the run without faults made; bytes 3 and 4 a second one; byte 2's low six bits are
// the count that a short write lets through, its top two bits whether standard input
// reads a.fx, and whether standard output writes after a.fx's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  Plan plan;
  plan.shortWrite = data[2] & 0x3F;
  if ((data[2] & 0x40) != 0) plan.input = "a.fx";
  if ((data[2] & 0x80) != 0) plan.output = "a.fx";
  std::vector<std::string> parts;
  parts.emplace_back();
  for (std::size_t i = 5; i < size; ++i) {
    if (data[i] == 0xFF) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  // Names with line ends would show in messages as they are; the arguments hold none.
  std::string_view arguments = parts[0];
  while (plan.arguments.size() < 16) {
    const std::size_t end = arguments.find('\n');
    plan.arguments.emplace_back(arguments.substr(0, end));
    if (end == std::string_view::npos) break;
    arguments.remove_prefix(end + 1);
  }
  if (plan.arguments.back().empty()) plan.arguments.pop_back();
  const char* const kNames[] = {"a.fx", "b.fx", MemoryPaths::kStandardInput, "a.asm"};
  for (std::size_t i = 1; i < parts.size() && i <= std::size(kNames); ++i)
    plan.files[kNames[i - 1]] = parts[i];
  // Another folder's file of the same name as a.fx, for --output-dir clashes.
  if (plan.files.count("a.fx") != 0) plan.files["dir/a.fx"] = plan.files["a.fx"];

  const Outcome whole = Run(plan, false);
  // Every planned failure meets a call of the run (the calls are the same up to it).
  for (int i = 0; i < 2; ++i) {
    const int kind = data[3 * i] % kFaultKinds;
    const int calls = whole.calls[kind];
    if (calls > 0) plan.faults[i] = {static_cast<Fault>(kind), 1 + data[3 * i + 1] % calls};
  }
  Require(whole.status >= 0 && whole.status <= 2);
  Require(whole.leftOver.empty());
  Require(MessagesAreLines(FileOf(whole, MemoryPaths::kStandardError)));
  // The files standard output writes to are as a stream, not as the run's outputs.
  const auto stream = [&](const std::string& path) {
    return IsStream(path) || IsOther(path) || path == plan.output;
  };
  // No input is ever changed, however it is named.
  const auto inputsKept = [&](const Outcome& outcome) {
    for (const std::string& input : outcome.inputs) {
      const auto before = plan.files.find(input);
      if (before != plan.files.end()) Require(FileOf(outcome, input.c_str()) == before->second);
    }
  };
  inputsKept(whole);
  // What the run without faults writes: the files it made or changed.
  std::map<std::string, std::string> written;
  for (const auto& [path, bytes] : whole.files) {
    if (stream(path)) continue;
    const auto before = plan.files.find(path);
    if (before == plan.files.end() || before->second != bytes) written[path] = bytes;
  }
  for (const auto& [path, bytes] : plan.files) Require(whole.files.count(path) != 0);
  if (whole.status == cli::kExitUsage) {
    Require(written.empty());
    const auto before = plan.files.find(plan.output);
    Require(FileOf(whole, plan.output.c_str()) ==
            (before != plan.files.end() ? before->second : std::string()));
    Require(whole.files.count("dev") == 0);
  }

  const Outcome faulty = Run(plan, true);
  Require(faulty.status >= 0 && faulty.status <= 2);
  Require(faulty.leftOver.empty());
  inputsKept(faulty);
  const auto failsWrites = [](const PlannedFault& fault) {
    return fault.kind == Fault::kWrite || fault.kind == Fault::kShortWrite;
  };
  // A failed write can cut a message short; a short one is resumed.
  if (!failsWrites(plan.faults[0]) && !failsWrites(plan.faults[1]))
    Require(MessagesAreLines(FileOf(faulty, MemoryPaths::kStandardError)));
  for (const auto& [path, bytes] : faulty.files) {
    if (stream(path)) continue;
    const auto before = plan.files.find(path);
    const auto made = written.find(path);
    const bool asBefore = before != plan.files.end() && before->second == bytes;
    const bool asWritten = made != written.end() && made->second == bytes;
    Require(asBefore || asWritten);
  }
  for (const auto& [path, bytes] : plan.files) Require(faulty.files.count(path) != 0);
  if (faulty.status == cli::kExitClean) {
    for (const auto& [path, bytes] : written) Require(FileOf(faulty, path.c_str()) == bytes);
  }
  Require(Run(plan, true) == faulty);
  return 0;
}
