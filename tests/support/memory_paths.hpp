// The command-line converter's path calls over a MemoryFiles, with planned failures.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/os_path.hpp"
#include "support/memory_files.hpp"

namespace fx::test {

// A name is a regular file when the MemoryFiles holds it, something else (a folder, a
// device) when PutOther named it, missing otherwise. The standard streams are the files
// kStandardInput, kStandardOutput and kStandardError. Calls are counted from 1 per kind.
class MemoryPaths final : public platform::OsPaths {
 public:
  static constexpr const char* kStandardInput = "<stdin>";
  static constexpr const char* kStandardOutput = "<stdout>";
  static constexpr const char* kStandardError = "<stderr>";
  // The fixed process number.
  static constexpr std::uint32_t kProcessId = 7;

  explicit MemoryPaths(MemoryFiles& files) : files_(files) {}

  // Makes `path` name something other than a regular file.
  void PutOther(const std::string& path) { others_.insert(path); }
  // Makes CreateNew number `n` fail.
  void FailCreate(int n) { createFault_ = n; }
  // Makes Sync number `n` fail.
  void FailSync(int n) { syncFault_ = n; }
  // Makes Replace number `n` fail, nothing renamed.
  void FailReplace(int n) { replaceFault_ = n; }
  // CreateNew, Sync and Replace calls so far.
  int creates() const { return creates_; }
  int syncs() const { return syncs_; }
  int replaces() const { return replaces_; }
  // Names that CreateNew made and that are still there under that name.
  std::vector<std::string> LeftOver() const;

  platform::PathKind Kind(const char* path) override;
  platform::OsHandle CreateNew(const char* path) override;
  bool Sync(platform::OsHandle /*handle*/) override { return ++syncs_ != syncFault_; }
  bool Replace(const char* from, const char* to) override;
  bool Remove(const char* path) override { return files_.Remove(path); }
  platform::OsHandle Standard(platform::StandardStream stream) override;
  std::uint32_t ProcessId() override { return kProcessId; }

 private:
  MemoryFiles& files_;
  std::set<std::string> others_;
  std::set<std::string> created_;
  platform::OsHandle streams_[3] = {platform::kNoHandle, platform::kNoHandle, platform::kNoHandle};
  int creates_ = 0;
  int syncs_ = 0;
  int replaces_ = 0;
  int createFault_ = 0;
  int syncFault_ = 0;
  int replaceFault_ = 0;
};

}  // namespace fx::test
