#include "cli/output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/broken_paths.hpp"
#include "support/counting_files.hpp"
#include "support/memory_files.hpp"
#include "support/memory_paths.hpp"
#include "support/temp_folder.hpp"

namespace fx::cli {
namespace {

using fx::test::BrokenPaths;
using fx::test::CountingFiles;
using fx::test::MemoryFiles;
using fx::test::MemoryPaths;
using fx::test::ReadFileBytes;
using fx::test::TempFolder;
using fx::test::WriteFileBytes;

TEST(WriteOutput, ReplacesOnlyAWholeFile) {
  using Fault = BrokenPaths::Fault;
  // How the first write goes: whole, failed, or cut to half its bytes; or every write
  // taking no bytes at all, which is no progress.
  enum class Write { kWhole, kFail, kShort, kEmpty };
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
      {Fault::kNone, Write::kEmpty, false},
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
    for (int n = 1; c.write == Write::kEmpty && n <= 1000; ++n) files.ShortenWrite(n, 0);
    BrokenPaths paths(c.path);
    const std::string error = WriteOutput(files, paths, destination, bytes);
    EXPECT_EQ(error.empty(), c.written) << error;
    // A failure ends in the reason of the call that failed.
    if (!c.written && c.write != Write::kEmpty) {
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

// The output's own faults, over in-memory files: whatever the destination (a replaced
// file, a device, standard output), a failed write, a failed close and a late abandon
// each end as they should, and nothing is left open or beside the destination.
TEST(WriteOutputStream, FaultsEndTheOutputAsTheySay) {
  enum class Fault { kNone, kFailedWrite, kFailedClose, kAbandoned };
  struct Case {
    const char* name;
    std::string destination;
    Fault fault;
    // The error; empty when it worked.
    std::string error;
    // What the destination holds afterwards.
    std::string holds;
  };
  const std::string bytes(200000, 'x');  // more than the 64 KiB buffer
  const std::string kept = "previous";
  const Case cases[] = {
      {"a file", "out.asm", Fault::kNone, "", bytes},
      {"a failed write", "out.asm", Fault::kFailedWrite,
       "cannot write all of it, so it is left as it was: planned fault", kept},
      {"abandoned", "out.asm", Fault::kAbandoned, "", kept},
      {"a device", "dev", Fault::kNone, "", bytes},
      {"a device's failed close", "dev", Fault::kFailedClose,
       "cannot write all of it: planned fault", bytes},
      {"standard output", "-", Fault::kNone, "", bytes},
      {"standard output, a failed write", "-", Fault::kFailedWrite,
       "cannot write all of it: planned fault", ""},
      // What went out stays, with no error of the output's own: the producer says why.
      {"standard output, abandoned late", "-", Fault::kAbandoned, "", bytes.substr(0, 131072)},
  };
  // Each case through the streamed output and, but for the abandon, the whole one.
  for (const bool streamed : {true, false}) {
    for (const Case& c : cases) {
      if (!streamed && c.fault == Fault::kAbandoned) continue;
      SCOPED_TRACE(std::string(c.name) + (streamed ? ", streamed" : ", whole"));
      MemoryFiles files;
      MemoryPaths paths(files);
      paths.PutOther("dev");
      files.Put("out.asm", kept);
      files.Put("dev", kept);
      if (c.fault == Fault::kFailedWrite) files.FailWrite(1);
      if (c.fault == Fault::kFailedClose) files.FailClose(1);
      const std::string error =
          !streamed ? WriteOutput(files, paths, c.destination, bytes)
                    : WriteOutputStream(files, paths, c.destination, [&](assembly::Sink& sink) {
                        if (c.fault != Fault::kAbandoned) {
                          sink.Write(bytes);
                          return true;
                        }
                        sink.Write(bytes.substr(0, 131072));    // two buffers' worth go out
                        sink.Write(bytes.substr(131072, 100));  // held, then dropped
                        return false;
                      });
      EXPECT_EQ(error, c.error);
      const std::string holds =
          files.Get(c.destination == "-" ? MemoryPaths::kStandardOutput : c.destination);
      EXPECT_EQ(holds.size(), c.holds.size());
      EXPECT_TRUE(holds == c.holds);
      EXPECT_EQ(paths.LeftOver(), std::vector<std::string>{});
      // Standard output stays open; every other handle is closed.
      EXPECT_EQ(files.openHandles(), c.destination == "-" ? 1u : 0u);
    }
  }
}

}  // namespace
}  // namespace fx::cli
