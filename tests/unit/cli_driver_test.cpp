// The command line's run over in-memory files whose inputs change, fail or fit exactly
// between the reads a conversion makes.
#include "cli/driver.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "support/memory_files.hpp"
#include "support/memory_paths.hpp"

namespace fx::cli {
namespace {

using fx::test::MemoryFiles;
using fx::test::MemoryPaths;

// Passes every call to the in-memory files; before open number N of an input it puts
// other bytes in its place, or makes that open fail.
class ChangingFiles final : public platform::OsFiles {
 public:
  explicit ChangingFiles(MemoryFiles& files) : files_(files) {}
  // Before open number `n` for reading, `path` holds `bytes`.
  void ChangeAt(int n, const std::string& path, std::string bytes) {
    changes_[n] = {path, std::move(bytes)};
  }
  // Open number `n` for reading fails.
  void FailOpen(int n) { failedOpen_ = n; }

  platform::OsHandle CreateForWrite(const char* path) override {
    failed_ = false;
    return files_.CreateForWrite(path);
  }
  platform::OsHandle OpenForRead(const char* path) override {
    ++opens_;
    if (const auto change = changes_.find(opens_); change != changes_.end())
      files_.Put(change->second.first, change->second.second);
    failed_ = opens_ == failedOpen_;
    return failed_ ? platform::kNoHandle : files_.OpenForRead(path);
  }
  std::int64_t Size(platform::OsHandle handle) override { return files_.Size(handle); }
  std::int32_t Read(platform::OsHandle handle, void* bytes, std::int32_t count) override {
    failed_ = false;
    return files_.Read(handle, bytes, count);
  }
  std::int32_t Write(platform::OsHandle handle, const void* bytes, std::int32_t count) override {
    failed_ = false;
    return files_.Write(handle, bytes, count);
  }
  bool Close(platform::OsHandle handle) override { return files_.Close(handle); }
  std::string LastError() override { return failed_ ? "Input/output error" : files_.LastError(); }

 private:
  MemoryFiles& files_;
  std::map<int, std::pair<std::string, std::string>> changes_;
  int opens_ = 0;
  int failedOpen_ = 0;
  bool failed_ = false;
};

// One effect whose frames have the given tones, volume 15 and noise 1.
std::string Effect(const std::string& name, const std::vector<int>& tones) {
  std::string volumes;
  std::string noises;
  std::string frequencies;
  for (const int tone : tones) {
    frequencies += "<int>" + std::to_string(tone) + "</int>";
    volumes += '\x0F';
    noises += '\x01';
  }
  // Base64 of up to three bytes of 0x0F and of 0x01, as the cases below need.
  const char* v = tones.size() == 1 ? "Dw==" : tones.size() == 2 ? "Dw8=" : "Dw8P";
  const char* n = tones.size() == 1 ? "AQ==" : tones.size() == 2 ? "AQE=" : "AQEB";
  return "<Fx><Name>" + name + "</Name><Volumes>" + v + "</Volumes><Noises>" + n +
         "</Noises><Frequencies>" + frequencies + "</Frequencies></Fx>";
}

std::string File(const std::string& effects) {
  return "<?xml version=\"1.0\"?>\n<FxFile>" + effects + "</FxFile>\n";
}

struct Outcome {
  int status;
  std::string error;
};

// The open of an input that its second pass reads: the first one tells the file's kind
// by its first bytes, the second is the first pass.
constexpr int kSecondPassOpen = 3;

Outcome RunCli(MemoryFiles& memory, platform::OsFiles& files, std::vector<const char*> args) {
  MemoryPaths paths(memory);
  args.insert(args.begin(), "fx2asm-cli");
  const CommandLine commandLine = ParseCommandLine(static_cast<int>(args.size()), args.data());
  const int status = RunCommandLine(commandLine, files, paths);
  return {status, memory.Get(MemoryPaths::kStandardError)};
}

// A two-pass run keeps its output only when the second reading is the first: the same
// effects and the same bytes; a read that fails is told as such, with the system's reason.
TEST(RunCommandLine, TheSecondReadingMustBeTheFirst) {
  const std::string original = File(Effect("a", {300, 301}) + Effect("b", {400}));
  struct Case {
    const char* name;
    std::string second;  // the input at the second open; empty: unchanged
    bool failOpen;       // the second open fails
    const char* format;
    const char* error;
  };
  const char* changed =
      "fx2asm-cli: in.fx: error: the file changed while it was read; nothing "
      "is converted\n";
  const Case cases[] = {
      {"a tone", File(Effect("a", {255, 301}) + Effect("b", {400})), false, "c", changed},
      {"a name", File(Effect("x", {300, 301}) + Effect("b", {400})), false, "c", changed},
      {"an effect lost", File(Effect("a", {300, 301})), false, "c", changed},
      {"a comment added", original + "<!-- -->\n", false, "bin", changed},
      {"one byte more", original + " ", false, "asm", changed},
      {"the second open fails", "", true, "c",
       "fx2asm-cli: in.fx: error: cannot read the file: Input/output error; nothing is "
       "converted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles memory;
    memory.Put("in.fx", original);
    memory.Put("out", "old");
    ChangingFiles files(memory);
    if (!c.second.empty()) files.ChangeAt(kSecondPassOpen, "in.fx", c.second);
    if (c.failOpen) files.FailOpen(kSecondPassOpen);
    const Outcome run = RunCli(
        memory, files, {"--strict", "--format", c.format, "--table", "T", "-o", "out", "in.fx"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(memory.Get("out"), "old");
    EXPECT_EQ(memory.openHandles(), 1u);  // standard error
  }

  // Unchanged, the same run converts.
  MemoryFiles memory;
  memory.Put("in.fx", original);
  ChangingFiles files(memory);
  const Outcome run =
      RunCli(memory, files, {"--strict", "--format", "c", "--table", "T", "-o", "out", "in.fx"});
  EXPECT_EQ(run.status, kExitClean) << run.error;
  EXPECT_NE(memory.Get("out").find("0x2C"), std::string::npos);
}

// A changed effect never reaches standard output, where nothing can be taken back: what
// went out before it is said.
TEST(RunCommandLine, AChangedEffectIsNotStreamed) {
  std::string effects;
  for (int i = 0; i < 3000; ++i) effects += Effect("e" + std::to_string(i), {300});
  std::string changedEffects = effects;
  // An effect in the middle, with more output after it than the output's buffer holds.
  changedEffects.replace(changedEffects.find("300", changedEffects.find(">e1500<")), 3, "255");
  MemoryFiles memory;
  memory.Put("in.fx", File(effects));
  ChangingFiles files(memory);
  files.ChangeAt(kSecondPassOpen, "in.fx", File(changedEffects));
  const Outcome run =
      RunCli(memory, files, {"--strict", "--format", "c", "--table", "T", "in.fx", "-o", "-"});
  EXPECT_EQ(run.status, kExitFailed);
  const std::string out = memory.Get(MemoryPaths::kStandardOutput);
  EXPECT_EQ(out.find("0xFF, 0x0F"), std::string::npos);  // the changed frame
  EXPECT_EQ(run.error, "fx2asm-cli: in.fx: error: the file changed while it was read; the first " +
                           std::to_string(out.size()) +
                           " bytes of the output had gone to standard output already, nothing "
                           "more is written\n");
  EXPECT_GT(out.size(), 0u);
}

// A failed read is a read error, whatever --keep-going asks, and nothing is written.
TEST(RunCommandLine, AFailedReadWritesNothing) {
  for (const char* format : {"asm", "c"}) {
    SCOPED_TRACE(format);
    MemoryFiles memory;
    memory.Put("in.fx", File(Effect("a", {300}) + Effect("b", {400})));
    memory.Put("in.fx2", "");
    memory.Put("out", "old");
    memory.LimitReads(16);
    memory.FailRead(3);
    const Outcome run =
        RunCli(memory, memory, {"--keep-going", "--format", format, "-o", "out", "in.fx"});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.error,
              "fx2asm-cli: in.fx: error: cannot read the file: planned fault; nothing is "
              "converted\n");
    EXPECT_EQ(memory.Get("out"), "old");
  }
}

// Data that end exactly at address 65536 fit; one byte more passes it and is warned about.
TEST(RunCommandLine, DataMayEndExactlyAtTheTopOfTheAddresses) {
  // One effect of two frames with noise: 2 * 3 bytes and the end mark.
  const std::string input = File(Effect("a", {300, 301}));
  for (const int origin : {65536 - 7, 65536 - 6}) {
    SCOPED_TRACE(origin);
    MemoryFiles memory;
    memory.Put("in.fx", input);
    const std::string org = std::to_string(origin);
    const Outcome run = RunCli(memory, memory, {"--format", "bin", "--org", org.c_str(), "in.fx"});
    EXPECT_EQ(run.status, kExitClean);
    EXPECT_EQ(memory.Get("in.bin").size(), 7u);
    EXPECT_EQ(run.error, origin == 65536 - 7
                             ? ""
                             : "fx2asm-cli: in.fx: warning: the effects take 7 bytes "
                               "from --org 65530 and pass address 65536, more than a "
                               "Z80 addresses\n");
  }
}

// The --wav warning for an effect with nothing to play is a warning like the others:
// silenced by --quiet, an error with --strict, which then writes no sound file.
TEST(RunCommandLine, TheSoundWarningObeysQuietAndStrict) {
  const std::string input = File(Effect("a", {300}) +
                                 "<Fx><Name>mute</Name><Volumes></Volumes><Noises></Noises>"
                                 "<Frequencies></Frequencies></Fx>");
  struct Case {
    const char* option;
    int status;
    const char* error;
    bool written;
  };
  const Case cases[] = {
      {"--no-noise", kExitClean,
       "fx2asm-cli: in.fx: warning: no sound file for 1 effect with nothing to play (EFECTO1)\n",
       true},
      {"-q", kExitClean, "", true},
      {"--strict", kExitFailed,
       "fx2asm-cli: in.fx: error: no sound file for 1 effect with nothing to play (EFECTO1)\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    MemoryFiles memory;
    memory.Put("in.fx", input);
    MemoryPaths paths(memory);
    paths.PutOther("sounds");
    paths.PutOther("sounds/.");
    std::vector<const char*> args = {"fx2asm-cli", c.option, "--wav", "sounds", "in.fx"};
    const CommandLine line = ParseCommandLine(static_cast<int>(args.size()), args.data());
    EXPECT_EQ(RunCommandLine(line, memory, paths), c.status);
    EXPECT_EQ(memory.Get(MemoryPaths::kStandardError), c.error);
    EXPECT_EQ(memory.Has("sounds/EFECTO0.wav"), c.written);
  }
}

}  // namespace
}  // namespace fx::cli
