#include "cli/output.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/broken_paths.hpp"
#include "support/counting_files.hpp"
#include "support/temp_folder.hpp"

namespace fx::cli {
namespace {

using fx::test::BrokenPaths;
using fx::test::CountingFiles;
using fx::test::ReadFileBytes;
using fx::test::TempFolder;
using fx::test::WriteFileBytes;

TEST(WriteOutput, ReplacesOnlyAWholeFile) {
  using Fault = BrokenPaths::Fault;
  // How the first write goes: whole, failed, or cut to half its bytes.
  enum class Write { kWhole, kFail, kShort };
  struct Case {
    Fault path;
    Write write;
    bool written;
  };
  const Case cases[] = {
      {Fault::kNone, Write::kWhole, true},
      {Fault::kCreate, Write::kWhole, false},
      {Fault::kSync, Write::kWhole, false},
      {Fault::kReplace, Write::kWhole, false},
      {Fault::kNone, Write::kFail, false},
      {Fault::kNone, Write::kShort, true},  // the rest follows in a second write
  };
  const std::string bytes(100000, 'x');
  for (const Case& c : cases) {
    TempFolder dir;
    const std::string destination = dir.File("out.asm");
    WriteFileBytes(destination, "previous");
    CountingFiles files;
    if (c.write == Write::kFail) files.FailWrite(1);
    if (c.write == Write::kShort)
      files.ShortenWrite(1, static_cast<std::int32_t>(bytes.size() / 2));
    BrokenPaths paths(c.path);
    const std::string error = WriteOutput(files, paths, destination, bytes);
    EXPECT_EQ(error.empty(), c.written) << error;
    EXPECT_TRUE(ReadFileBytes(destination) == (c.written ? bytes : "previous"));
    // Nothing is left beside the destination.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

TEST(WriteOutput, TakesAFreeTemporaryName) {
  TempFolder dir;
  const std::string destination = dir.File("out.bin");
  WriteFileBytes(destination + ".7-0.tmp", "someone else's");
  CountingFiles files;
  BrokenPaths paths(BrokenPaths::Fault::kNone);
  EXPECT_EQ(WriteOutput(files, paths, destination, "new"), "");
  EXPECT_EQ(ReadFileBytes(destination), "new");
  EXPECT_EQ(ReadFileBytes(destination + ".7-0.tmp"), "someone else's");
  EXPECT_EQ(paths.created(), 2);
}

TEST(WriteOutput, DevicesAreWrittenStraight) {
  CountingFiles files;
  BrokenPaths paths(BrokenPaths::Fault::kCreate);  // no temporary file is made
  EXPECT_EQ(WriteOutput(files, paths, "/dev/null", "bytes"), "");
  EXPECT_EQ(paths.created(), 0);
  EXPECT_NE(WriteOutput(files, paths, "/dev/full", "bytes"), "");
}

}  // namespace
}  // namespace fx::cli
