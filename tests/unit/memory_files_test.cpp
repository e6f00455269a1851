// The web page's files in memory: the OsFiles contract, and the command line's driver run
// over them as the page runs it.
#include "platform/memory/memory_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/driver.hpp"
#include "cli/options.hpp"
#include "support/os_files_contract.hpp"

namespace fx::platform::memory {
namespace {

std::string Example() {
  std::ifstream in(FX_EXAMPLES "/demo.fx", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int RunCli(MemoryFiles& files, std::vector<const char*> args) {
  MemoryPaths paths(files);
  args.insert(args.begin(), "fx2asm-cli");
  const cli::CommandLine commandLine =
      cli::ParseCommandLine(static_cast<int>(args.size()), args.data());
  return cli::RunCommandLine(commandLine, files, paths);
}

TEST(MemoryFiles, KeepTheContract) {
  MemoryFiles files;
  files.MakeFolder("folder");
  EXPECT_EQ(fx::test::CheckOsFilesContract(files, "folder"), std::vector<std::string>{});
}

TEST(MemoryFiles, TheDriverWritesBesideTheInputAndReplacesWhole) {
  MemoryFiles files;
  files.Put("demo.fx", Example());
  files.Put("demo.bin", "old bytes");
  EXPECT_EQ(RunCli(files, {"--format", "bin", "demo.fx"}), cli::kExitClean);
  ASSERT_NE(files.Find("demo.bin"), nullptr);
  EXPECT_NE(*files.Find("demo.bin"), "old bytes");
  EXPECT_FALSE(files.Find("demo.bin")->empty());
  // No replacement is left behind under a name of its own.
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"demo.bin", "demo.fx"}));
}

TEST(MemoryFiles, MessagesGoToStandardError) {
  struct Case {
    const char* input;
    std::string bytes;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"empty.fx", "", cli::kExitFailed, "fx2asm-cli: empty.fx:"},
      {"cut.fx", "<?xml version=\"1.0\"?>\n<FxFile><Fx>", cli::kExitFailed, "fx2asm-cli: cut.fx:"},
      {"missing.fx", "", cli::kExitFailed, "fx2asm-cli: missing.fx: error: "},
  };
  for (const Case& c : cases) {
    MemoryFiles files;
    if (std::string(c.input) != "missing.fx") files.Put(c.input, c.bytes);
    EXPECT_EQ(RunCli(files, {c.input}), c.status) << c.input;
    EXPECT_EQ(files.Written(StandardStream::kError).rfind(c.message, 0), 0u)
        << c.input << ": " << files.Written(StandardStream::kError);
  }
}

// A replacement that is discarded leaves nothing: not its file, not its handle; a run
// that fails after writing part of its output leaves the old file alone.
TEST(MemoryFiles, ADiscardedReplacementIsGone) {
  MemoryFiles files;
  MemoryPaths paths(files);
  const OsHandle handle = paths.CreateReplacement("out.asm");
  ASSERT_NE(handle, kNoHandle);
  EXPECT_EQ(files.Write(handle, "part", 4), 4);
  paths.Discard(handle);
  EXPECT_EQ(files.Paths(), std::vector<std::string>{});
  EXPECT_EQ(files.OpenHandles(), 0u);

  // Damaged after more than the output's buffer was written.
  std::string effects;
  for (int i = 0; i < 4000; ++i) effects += "<Fx><Name>e</Name></Fx>";
  files.Put("cut.fx", "<FxFile>" + effects + "<Fx><Name>");
  files.Put("cut.asm", "old");
  EXPECT_EQ(RunCli(files, {"cut.fx"}), cli::kExitFailed);
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"cut.asm", "cut.fx"}));
  EXPECT_EQ(*files.Find("cut.asm"), "old");
}

// The page's inputs under any name the command line takes: one that starts with '-' is
// given as ./NAME (the page makes the folder "."), and a chosen folder is a folder here.
TEST(MemoryFiles, InputsUnderAnyNameAndFolders) {
  struct Case {
    const char* input;
    bool folder;
    int status;
    const char* output;
    const char* messages;
  };
  const Case cases[] = {
      {"./-x.fx", false, cli::kExitClean, "./-x.asm", ""},
      {"a\nb.fx", false, cli::kExitClean, "a\nb.asm", ""},
      {"adir.fx", true, cli::kExitFailed, nullptr,
       "fx2asm-cli: adir.fx: error: cannot read the input: Is a directory\n"},
  };
  for (const Case& c : cases) {
    MemoryFiles files;
    files.MakeFolder(".");
    if (c.folder) {
      files.MakeFolder(c.input);
    } else {
      files.Put(c.input, Example());
    }
    EXPECT_EQ(RunCli(files, {"--quiet", c.input}), c.status) << c.input;
    EXPECT_EQ(files.Written(StandardStream::kError), c.messages) << c.input;
    std::vector<std::string> paths;
    if (!c.folder) paths = {c.input, c.output};
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(files.Paths(), paths) << c.input;
    EXPECT_EQ(files.OpenHandles(), 0u) << c.input;
  }
}

// The page keeps its input for run after run: each run's messages are its own.
TEST(MemoryFiles, ClearingTheStreamsKeepsTheFiles) {
  MemoryFiles files;
  files.Put("demo.fx", Example());
  EXPECT_EQ(RunCli(files, {"--format", "bogus", "demo.fx"}), cli::kExitUsage);
  EXPECT_FALSE(files.Written(StandardStream::kError).empty());
  files.ClearStreams();
  EXPECT_TRUE(files.Written(StandardStream::kError).empty());
  EXPECT_EQ(RunCli(files, {"--no-noise", "--quiet", "demo.fx"}), cli::kExitClean);
  EXPECT_EQ(files.Written(StandardStream::kError), "");
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"demo.asm", "demo.fx"}));
}

}  // namespace
}  // namespace fx::platform::memory
