#include "cli/output.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"

namespace fx::cli {
namespace {

using fx::testing::CountingFiles;
using fx::testing::ReadFileBytes;
using fx::testing::TempDir;
using fx::testing::WriteFileBytes;

// The system's calls, with one of them made to fail.
class BrokenPaths final : public platform::OsPaths {
 public:
  enum class Fault { kNone, kCreate, kSync, kReplace };
  explicit BrokenPaths(Fault fault) : fault_(fault) {}
  platform::PathKind Kind(const char* path) override { return system_.Kind(path); }
  platform::OsHandle CreateNew(const char* path) override {
    ++created_;
    return fault_ == Fault::kCreate ? platform::kNoHandle : system_.CreateNew(path);
  }
  bool Sync(platform::OsHandle handle) override {
    return fault_ != Fault::kSync && system_.Sync(handle);
  }
  bool Replace(const char* from, const char* to) override {
    return fault_ != Fault::kReplace && system_.Replace(from, to);
  }
  bool Remove(const char* path) override { return system_.Remove(path); }
  platform::OsHandle Standard(platform::StandardStream stream) override {
    return system_.Standard(stream);
  }
  std::uint32_t ProcessId() override { return 7; }
  int created() const { return created_; }

 private:
  platform::OsPaths& system_ = platform::SystemPaths();
  Fault fault_;
  int created_ = 0;
};

TEST(WriteOutput, ReplacesOnlyAWholeFile) {
  using Fault = BrokenPaths::Fault;
  struct Case {
    Fault path;
    CountingFiles::Fault write;
    bool written;
  };
  const Case cases[] = {
      {Fault::kNone, CountingFiles::Fault::kNone, true},
      {Fault::kCreate, CountingFiles::Fault::kNone, false},
      {Fault::kSync, CountingFiles::Fault::kNone, false},
      {Fault::kReplace, CountingFiles::Fault::kNone, false},
      {Fault::kNone, CountingFiles::Fault::kFail, false},
      {Fault::kNone, CountingFiles::Fault::kShort, true},  // the rest follows in a second write
  };
  const std::string bytes(100000, 'x');
  for (const Case& c : cases) {
    TempDir dir;
    const std::string destination = dir.File("out.asm");
    WriteFileBytes(destination, "previous");
    CountingFiles files;
    files.BreakWrite(1, c.write);
    BrokenPaths paths(c.path);
    const std::string error = WriteOutput(files, paths, destination, bytes);
    EXPECT_EQ(error.empty(), c.written) << error;
    EXPECT_TRUE(ReadFileBytes(destination) == (c.written ? bytes : "previous"));
    // Nothing is left beside the destination.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

TEST(WriteOutput, TakesAFreeTemporaryName) {
  TempDir dir;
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
