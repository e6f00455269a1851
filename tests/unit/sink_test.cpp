#include "conversion/sink.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/broken_paths.hpp"
#include "support/counting_files.hpp"
#include "support/memory_files.hpp"
#include "support/memory_paths.hpp"
#include "support/temp_folder.hpp"

namespace fx::conversion {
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

// The system's path calls, each replacement's Sync, Publish and the folders' syncs written
// down in order; the sync of one chosen destination fails.
class RecordingPaths final : public platform::OsPaths {
 public:
  RecordingPaths(std::size_t most, std::string failSync)
      : most_(most), failSync_(std::move(failSync)) {}
  platform::PathKind Kind(const char* path) override { return system_.Kind(path); }
  std::optional<platform::FileIdentity> Identity(const char* path) override {
    return system_.Identity(path);
  }
  std::optional<platform::FileIdentity> HandleIdentity(platform::OsHandle handle) override {
    return system_.HandleIdentity(handle);
  }
  std::optional<platform::WriteTarget> Resolve(const char* path) override {
    return system_.Resolve(path);
  }
  bool MayWrite(const char* path) override { return system_.MayWrite(path); }
  platform::OsHandle CreateReplacement(const char* target) override {
    const platform::OsHandle handle = system_.CreateReplacement(target);
    targets_[handle] = target;
    return handle;
  }
  bool Sync(platform::OsHandle handle) override {
    calls.push_back("sync " + Name(targets_[handle]));
    failed_ = targets_[handle] == failSync_;
    return !failed_ && system_.Sync(handle);
  }
  bool Publish(platform::OsHandle handle, const char* target) override {
    calls.push_back("publish " + Name(target));
    failed_ = false;
    return system_.Publish(handle, target);
  }
  void Discard(platform::OsHandle handle) override { system_.Discard(handle); }
  bool SyncFolder(const char* path) override {
    calls.push_back("folder of " + Name(path));
    failed_ = false;
    return system_.SyncFolder(path);
  }
  std::size_t MostWaiting() override { return most_; }
  platform::OsHandle Standard(platform::StandardStream stream) override {
    return system_.Standard(stream);
  }
  std::string LastError() override { return failed_ ? "planned fault" : system_.LastError(); }
  // The calls, as "sync NAME", "publish NAME", "folder of NAME" (NAME: the final part).
  std::vector<std::string> calls;

 private:
  static std::string Name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
  }
  platform::OsPaths& system_ = platform::SystemPaths();
  std::size_t most_;
  std::string failSync_;
  std::map<platform::OsHandle, std::string> targets_;
  bool failed_ = false;
};

// Outputs of one run: every file's data synced before any takes its name, each folder
// synced once after the names; a failed sync leaves that destination as it was and the
// others in place; with room for two, the first two are made durable before the third.
TEST(OutputBatch, SyncsEveryFileThenNamesThenEachFolderOnce) {
  struct Case {
    const char* name;
    std::size_t most;
    // The destination (a/1, a/2, b/3) whose sync fails, or none.
    const char* failing;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"all at once",
       100,
       "",
       {"sync 1", "sync 2", "sync 3", "publish 1", "publish 2", "publish 3", "folder of 1",
        "folder of 3"}},
      {"one sync fails",
       100,
       "a/2",
       {"sync 1", "sync 2", "sync 3", "publish 1", "publish 3", "folder of 1", "folder of 3"}},
      {"room for two",
       2,
       "",
       {"sync 1", "sync 2", "publish 1", "publish 2", "folder of 1", "sync 3", "publish 3",
        "folder of 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    std::filesystem::create_directory(dir.File("a"));
    std::filesystem::create_directory(dir.File("b"));
    const std::vector<std::string> destinations = {dir.File("a/1"), dir.File("a/2"),
                                                   dir.File("b/3")};
    for (const std::string& destination : destinations) WriteFileBytes(destination, "previous");
    CountingFiles files;
    RecordingPaths paths(c.most, c.failing[0] != '\0' ? dir.File(c.failing) : std::string());
    {
      OutputBatch batch(files, paths);
      for (const std::string& destination : destinations)
        EXPECT_EQ(batch.Write(destination, "new " + destination), "");
      // With room for all, nothing takes its name before Commit.
      if (c.most >= destinations.size()) {
        for (const std::string& destination : destinations)
          EXPECT_EQ(ReadFileBytes(destination), "previous");
      }
      const std::vector<OutputBatch::Failure> failures = batch.Commit();
      ASSERT_EQ(failures.size(), c.failing[0] != '\0' ? 1u : 0u);
      if (!failures.empty()) {
        EXPECT_EQ(failures[0].destination, dir.File(c.failing));
        EXPECT_EQ(failures[0].error,
                  "cannot write all of it, so it is left as it was: planned fault");
      }
    }
    EXPECT_EQ(paths.calls, c.calls);
    for (const std::string& destination : destinations) {
      const bool failed = c.failing[0] != '\0' && destination == dir.File(c.failing);
      EXPECT_EQ(ReadFileBytes(destination), failed ? "previous" : "new " + destination);
    }
    // Nothing is left beside the destinations.
    for (const char* folder : {"a", "b"})
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File(folder)), {}),
                folder[0] == 'a' ? 2 : 1);
  }
}

// A batch that ends before its Commit leaves every destination as it was, nothing beside.
TEST(OutputBatch, WhatWaitsAtTheEndIsDiscarded) {
  TempFolder dir;
  const std::string destination = dir.File("out.asm");
  WriteFileBytes(destination, "previous");
  CountingFiles files;
  {
    OutputBatch batch(files, platform::SystemPaths());
    EXPECT_EQ(batch.Write(destination, "new"), "");
    EXPECT_EQ(batch.Write(dir.File("free.asm"), "new"), "");
  }
  EXPECT_EQ(ReadFileBytes(destination), "previous");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace fx::conversion
