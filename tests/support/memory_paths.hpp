// The command-line converter's path calls over a MemoryFiles, with planned failures.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/os_path.hpp"
#include "support/memory_files.hpp"

namespace fx::test {

// A name is a regular file when the MemoryFiles holds it, something else (a folder, a
// device) when PutOther named it, missing otherwise; there are no links, and a file is
// known by its name made lexically normal. The standard streams are the files
// kStandardInput, kStandardOutput and kStandardError, or those StreamOn chose. A replacement is a
// file under a name of its own beside its target until Publish renames it. Calls are counted from 1
// per kind.
class MemoryPaths final : public platform::OsPaths {
 public:
  static constexpr const char* kStandardInput = "<stdin>";
  static constexpr const char* kStandardOutput = "<stdout>";
  static constexpr const char* kStandardError = "<stderr>";
  // The reason LastError gives for a planned failure.
  static constexpr const char* kReason = "planned fault";

  explicit MemoryPaths(MemoryFiles& files) : files_(files) {}

  // Makes standard input read the file `path`, or standard output or error write after
  // its bytes, as a shell's < and >> do; before the stream's first use.
  void StreamOn(platform::StandardStream stream, const std::string& path) {
    streamFiles_[static_cast<std::size_t>(stream)] = path;
  }
  // Makes `path` name something other than a regular file.
  void PutOther(const std::string& path) { others_.insert(path); }
  // Makes CreateReplacement number `n` fail.
  void FailCreate(int n) { createFault_ = n; }
  // Makes Sync number `n` fail.
  void FailSync(int n) { syncFault_ = n; }
  // Makes Publish number `n` fail: the replacement is removed, the target untouched.
  void FailReplace(int n) { replaceFault_ = n; }
  // CreateReplacement, Sync and Publish calls so far.
  int creates() const { return creates_; }
  int syncs() const { return syncs_; }
  int replaces() const { return replaces_; }
  // Replacement files that are still there under their own name.
  std::vector<std::string> LeftOver() const;

  platform::PathKind Kind(const char* path) override;
  std::optional<platform::FileIdentity> Identity(const char* path) override;
  // A standard stream is known by its file's name, as a path naming that file is.
  std::optional<platform::FileIdentity> HandleIdentity(platform::OsHandle handle) override;
  std::optional<platform::WriteTarget> Resolve(const char* path) override {
    return platform::WriteTarget{path, platform::kNoHandle, std::nullopt};
  }
  bool MayWrite(const char* /*path*/) override { return true; }
  platform::OsHandle CreateReplacement(const char* target) override;
  bool Sync(platform::OsHandle /*handle*/) override { return ++syncs_ != syncFault_; }
  bool Publish(platform::OsHandle handle, const char* target) override;
  void Discard(platform::OsHandle handle) override;
  bool SyncFolder(const char* /*path*/) override { return true; }
  // Makes every CreateScratch fail.
  void FailScratch() { scratchFails_ = true; }
  platform::OsHandle CreateScratch() override {
    return scratchFails_ ? platform::kNoHandle : files_.CreateUnnamed();
  }
  bool Rewind(platform::OsHandle handle) override { return files_.Rewind(handle); }
  platform::OsHandle Standard(platform::StandardStream stream) override;
  std::string LastError() override { return kReason; }

 private:
  MemoryFiles& files_;
  std::set<std::string> others_;
  std::set<std::string> created_;
  std::map<platform::OsHandle, std::string> replacements_;
  platform::OsHandle streams_[3] = {platform::kNoHandle, platform::kNoHandle, platform::kNoHandle};
  std::string streamFiles_[3] = {kStandardInput, kStandardOutput, kStandardError};
  int creates_ = 0;
  int syncs_ = 0;
  int replaces_ = 0;
  int createFault_ = 0;
  int syncFault_ = 0;
  int replaceFault_ = 0;
  bool scratchFails_ = false;
};

}  // namespace fx::test
