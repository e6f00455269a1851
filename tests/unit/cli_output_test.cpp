#include "cli/output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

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
    // A failure ends in the reason of the call that failed.
    if (!c.written) {
      EXPECT_TRUE(error.ends_with(": planned fault")) << error;
    }
    EXPECT_TRUE(ReadFileBytes(destination) == (c.written ? bytes : "previous"));
    // Nothing is left beside the destination.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

TEST(WriteOutput, ReplacesALinksTargetKeepingItsMode) {
  TempFolder dir;
  const std::string target = dir.Write("target.asm", "previous");
  std::filesystem::permissions(target, std::filesystem::perms(0640));
  const std::string link = dir.File("link.asm");
  std::filesystem::create_symlink("target.asm", link);
  CountingFiles files;
  BrokenPaths paths(BrokenPaths::Fault::kNone);
  EXPECT_EQ(WriteOutput(files, paths, link, "new"), "");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(target), "new");
  EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(WriteOutput, DevicesAreWrittenStraight) {
  CountingFiles files;
  BrokenPaths paths(BrokenPaths::Fault::kCreate);  // no temporary file is made
  EXPECT_EQ(WriteOutput(files, paths, "/dev/null", "bytes"), "");
  EXPECT_EQ(paths.created(), 0);
  EXPECT_EQ(WriteOutput(files, paths, "/dev/full", "bytes"),
            "cannot write all of it: No space left on device");
}

TEST(WriteOutput, NamesOfDescriptorsWriteToThem) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  CountingFiles files;
  BrokenPaths paths(BrokenPaths::Fault::kCreate);
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"})
    EXPECT_EQ(WriteOutput(files, paths, prefix + std::to_string(ends[1]), prefix), "");
  ::close(ends[1]);
  std::string got(64, '\0');
  got.resize(static_cast<std::size_t>(::read(ends[0], got.data(), got.size())));
  ::close(ends[0]);
  EXPECT_EQ(got, "/dev/fd//proc/self/fd/");
  EXPECT_EQ(paths.created(), 0);
}

}  // namespace
}  // namespace fx::cli
