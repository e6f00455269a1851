// The command line's run over in-memory files whose inputs change, fail or fit exactly
// between the reads a conversion makes.
#include "cli/driver.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "conversion/source.hpp"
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
  // Opens for reading so far.
  int opens() const { return opens_; }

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

// The open of an input after the one reading a conversion makes: the first one tells the
// file's kind by its first bytes, the second is the reading.
constexpr int kSecondPassOpen = 3;

Outcome RunCli(MemoryFiles& memory, platform::OsFiles& files, std::vector<const char*> args) {
  MemoryPaths paths(memory);
  args.insert(args.begin(), "fx2asm-cli");
  const CommandLine commandLine = ParseCommandLine(static_cast<int>(args.size()), args.data());
  const int status = RunCommandLine(commandLine, files, paths);
  return {status, memory.Get(MemoryPaths::kStandardError)};
}

// The forms that begin with totals (C, a table, the declarations, the list) read their
// input once: an input changed after that reading changes nothing, and what is kept for
// the body meanwhile is gone when the run ends.
TEST(RunCommandLine, FormsWithTotalsFirstReadTheInputOnce) {
  const std::string original = File(Effect("a", {300, 301}) + Effect("b", {400}));
  const std::string changed = File(Effect("x", {255}));
  const std::vector<std::vector<const char*>> forms = {
      {"--format", "c", "--table", "T"},   {"--format", "c"},
      {"--format", "asm", "--table", "T"}, {"--format", "bin", "--table", "T"},
      {"--format", "h", "--table", "T"},   {"--list"}};
  for (const std::vector<const char*>& form : forms) {
    SCOPED_TRACE(testing::PrintToString(form));
    const bool list = form.size() == 1;
    const auto run = [&](bool changing) {
      MemoryFiles memory;
      memory.Put("in.fx", original);
      ChangingFiles files(memory);
      if (changing) files.ChangeAt(kSecondPassOpen, "in.fx", changed);
      std::vector<const char*> args = form;
      for (const char* arg : {"-o", "out", "in.fx"}) args.push_back(arg);
      if (list) args.erase(args.begin() + 1, args.begin() + 3);
      const Outcome outcome = RunCli(memory, files, args);
      EXPECT_EQ(outcome.status, kExitClean) << outcome.error;
      EXPECT_EQ(files.opens(), 2);  // the kind told by the first bytes, then the one reading
      // Standard error, and standard output for the list.
      EXPECT_EQ(memory.openHandles(), list ? 2u : 1u);
      return memory.Get(list ? MemoryPaths::kStandardOutput : "out");
    };
    const std::string converted = run(false);
    EXPECT_FALSE(converted.empty());
    EXPECT_EQ(run(true), converted);
  }
}

// Without a temporary file for the body, such a form writes nothing and says why.
TEST(RunCommandLine, NoTemporaryFileWritesNothing) {
  MemoryFiles memory;
  memory.Put("in.fx", File(Effect("a", {300})));
  memory.Put("out", "old");
  MemoryPaths paths(memory);
  paths.FailScratch();
  std::vector<const char*> args = {"fx2asm-cli", "--format", "c", "-o", "out", "in.fx"};
  const CommandLine line = ParseCommandLine(static_cast<int>(args.size()), args.data());
  EXPECT_EQ(RunCommandLine(line, memory, paths), kExitFailed);
  EXPECT_EQ(memory.Get(MemoryPaths::kStandardError),
            "fx2asm-cli: in.fx: error: cannot make a temporary file: planned fault\n");
  EXPECT_EQ(memory.Get("out"), "old");
}

// Warnings are told in order up to 10000 of each kind, then one line per kind says how
// many more there were; --quiet tells none, --strict all the same lines as errors.
TEST(RunCommandLine, WarningsPastTheCapOfTheirKindAreCounted) {
  constexpr int kCap = 10000;
  std::string effects;
  for (int i = 0; i < 2 * kCap + 2; ++i) effects += Effect("e", {i % 2 == 0 ? 255 : 5000});
  effects += Effect("e", {255});
  const std::string input = File(effects);
  struct Case {
    const char* option;
    int status;
    const char* kind;
  };
  for (const Case& c : {Case{"", kExitClean, "warning"}, Case{"-q", kExitClean, ""},
                        Case{"--strict", kExitFailed, "error"}}) {
    SCOPED_TRACE(c.option);
    MemoryFiles memory;
    memory.Put("in.fx", input);
    std::vector<const char*> args = {"--no-noise", "-o", "out", "in.fx"};
    if (*c.option != '\0') args.insert(args.begin(), c.option);
    const Outcome run = RunCli(memory, memory, args);
    EXPECT_EQ(run.status, c.status);
    if (*c.kind == '\0') {
      EXPECT_EQ(run.error, "");
      continue;
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < run.error.size();) {
      const std::size_t end = run.error.find('\n', start);
      lines.push_back(run.error.substr(start, end - start));
      start = end + 1;
    }
    ASSERT_EQ(lines.size(), 2u * kCap + 2);
    const std::string head = std::string("fx2asm-cli: in.fx: ") + c.kind + ": ";
    EXPECT_EQ(lines[0], head +
                            "effect 0 \"e\", frame 0: its first byte is $FF (the tone's low "
                            "byte is 255), the end mark at which a player stops");
    EXPECT_EQ(lines[1].substr(0, head.size() + 10), head + "effect 1 \"");
    EXPECT_EQ(lines[2 * kCap - 1].substr(0, head.size() + 14), head + "effect 19999 \"");
    EXPECT_EQ(lines[2 * kCap], head +
                                   "2 more effects have a frame whose first byte is $FF, the end "
                                   "mark (only the first 10000 warnings of each kind are told)");
    EXPECT_EQ(lines[2 * kCap + 1], head +
                                       "1 more effects have a tone above 4095 (only the first "
                                       "10000 warnings of each kind are told)");
  }
}

// Standard input longer than what is held in memory converts as the same file does, in
// every form, and what kept it is gone when the run ends.
TEST(RunCommandLine, LongStandardInputConvertsAsTheFile) {
  std::string effects;
  for (int i = 0; i < 2000; ++i) effects += Effect("e" + std::to_string(i), {300, 255});
  const std::string input = File(effects);
  ASSERT_GT(input.size(), 2 * conversion::kHeldInput);
  for (const char* format : {"asm", "c", "bin"}) {
    SCOPED_TRACE(format);
    MemoryFiles memory;
    memory.Put("in.fx", input);
    MemoryPaths paths(memory);
    paths.StreamOn(platform::StandardStream::kInput, "in.fx");
    const auto run = [&](const char* source, const char* out) {
      std::vector<const char*> args = {"fx2asm-cli", "--format", format, "-o", out, source};
      const CommandLine line = ParseCommandLine(static_cast<int>(args.size()), args.data());
      return RunCommandLine(line, memory, paths);
    };
    EXPECT_EQ(run("in.fx", "file.out"), kExitClean);
    EXPECT_EQ(run("-", "stdin.out"), kExitClean);
    EXPECT_EQ(memory.Get("stdin.out"), memory.Get("file.out"));
    EXPECT_FALSE(memory.Get("file.out").empty());
    EXPECT_EQ(memory.openHandles(), 2u);  // standard input and error
  }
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
