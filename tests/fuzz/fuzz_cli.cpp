// The command-line converter over in-memory files: a random command line is parsed and
// run once without faults, then twice with the same planned failures of writes, closes,
// syncs, new files and renames. Every run ends with status 0, 1 or 2 and leaves no
// temporary file; messages are whole lines; a usage error writes nothing; a file is
// either as it was or as the run without faults wrote it, and all of them are with
// status 0; the two runs with faults leave the same files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/driver.hpp"
#include "cli/options.hpp"
#include "support/memory_files.hpp"
#include "support/memory_paths.hpp"

namespace {

using namespace fx;
using test::MemoryPaths;

// Ends the run as a finding, saying which property failed; libFuzzer keeps the input.
[[noreturn]] void Fail(int line) {
  std::fprintf(stderr, "property at line %d of %s does not hold\n", line, __FILE__);
  std::abort();
}
#define Require(holds) ((holds) ? void() : Fail(__LINE__))

// What the fuzzer's input asks for.
struct Plan {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> files;
  // Failures, each the number of the call that fails; 0 for none.
  int write = 0;
  std::int32_t shortWrite = -1;  // the bytes the write lets through; -1: it fails
  int close = 0;
  int sync = 0;
  int create = 0;
  int replace = 0;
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

// One run's end: its status and every file, the streams included.
struct Outcome {
  int status = 0;
  std::map<std::string, std::string> files;
  std::vector<std::string> leftOver;
  bool operator==(const Outcome&) const = default;
};

Outcome Run(const Plan& plan, bool faults) {
  test::MemoryFiles files;
  for (const auto& [path, bytes] : plan.files) files.Put(path, bytes);
  MemoryPaths paths(files);
  for (const char* other : kOthers) paths.PutOther(other);
  if (faults) {
    if (plan.write > 0) {
      if (plan.shortWrite < 0) {
        files.FailWrite(plan.write);
      } else {
        files.ShortenWrite(plan.write, plan.shortWrite);
      }
    }
    if (plan.close > 0) files.FailClose(plan.close);
    paths.FailSync(plan.sync);
    paths.FailCreate(plan.create);
    paths.FailReplace(plan.replace);
  }
  std::vector<const char*> argv = {"fx2asm-cli"};
  for (const std::string& argument : plan.arguments) argv.push_back(argument.c_str());
  const cli::CommandLine commandLine =
      cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  Outcome outcome;
  outcome.status = cli::RunCommandLine(commandLine, files, paths);
  outcome.files = files.all();
  outcome.leftOver = paths.LeftOver();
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
// Plan byte 0: the write that fails (low four bits; 0 none) and whether it fails or lets
// byte 1's count through; byte 2: the close that fails; byte 3: the sync (low four bits)
// and the new file (high four) that fail; byte 4: the rename that fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  Plan plan;
  plan.write = data[0] & 0x0F;
  if ((data[0] & 0x10) != 0) plan.shortWrite = data[1];
  plan.close = data[2] & 0x0F;
  plan.sync = data[3] & 0x0F;
  plan.create = data[3] >> 4;
  plan.replace = data[4] & 0x0F;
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
  Require(whole.status >= 0 && whole.status <= 2);
  Require(whole.leftOver.empty());
  Require(MessagesAreLines(FileOf(whole, MemoryPaths::kStandardError)));
  // What the run without faults writes: the files it made or changed.
  std::map<std::string, std::string> written;
  for (const auto& [path, bytes] : whole.files) {
    if (IsStream(path) || IsOther(path)) continue;
    const auto before = plan.files.find(path);
    if (before == plan.files.end() || before->second != bytes) written[path] = bytes;
  }
  for (const auto& [path, bytes] : plan.files) Require(whole.files.count(path) != 0);
  if (whole.status == cli::kExitUsage) {
    Require(written.empty());
    Require(FileOf(whole, MemoryPaths::kStandardOutput).empty());
    Require(whole.files.count("dev") == 0);
  }

  const Outcome faulty = Run(plan, true);
  Require(faulty.status >= 0 && faulty.status <= 2);
  Require(faulty.leftOver.empty());
  if (plan.write == 0) Require(MessagesAreLines(FileOf(faulty, MemoryPaths::kStandardError)));
  for (const auto& [path, bytes] : faulty.files) {
    if (IsStream(path) || IsOther(path)) continue;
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
