// Shared helpers of the unit tests: temporary folders, whole-file reads, and a
// file-call wrapper that counts and breaks system writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os_file.hpp"

namespace fx::testing {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The folder.
  const std::filesystem::path& path() const { return path_; }
  // A path inside the folder, as text.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The file's bytes, or an empty text when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Writes `bytes` to `path`, replacing it.
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Passes every call to the system's file calls; records the size of each
// system write and can make the N-th write (counted from 1) fail or write short.
class CountingFiles final : public platform::OsFiles {
 public:
  // How the chosen write goes wrong.
  enum class Fault { kNone, kFail, kShort };

  // Room for the records up front, so that recording allocates nothing.
  CountingFiles() { writes_.reserve(4096); }

  // Makes write number `n` (from 1) go wrong as `fault` says.
  void BreakWrite(int n, Fault fault) {
    brokenWrite_ = n;
    fault_ = fault;
  }
  // Makes every Close report failure.
  void BreakClose() { closeFails_ = true; }
  // The byte counts asked of each system write, in order.
  const std::vector<std::int32_t>& writes() const { return writes_; }

  platform::OsHandle CreateForWrite(const char* path) override;
  platform::OsHandle OpenForRead(const char* path) override;
  std::int64_t Size(platform::OsHandle handle) override;
  std::int32_t Read(platform::OsHandle handle, void* bytes, std::int32_t count) override;
  std::int32_t Write(platform::OsHandle handle, const void* bytes, std::int32_t count) override;
  bool Close(platform::OsHandle handle) override;

 private:
  platform::OsFiles& system_ = platform::SystemFiles();
  std::vector<std::int32_t> writes_;
  int brokenWrite_ = 0;
  Fault fault_ = Fault::kNone;
  bool closeFails_ = false;
};

}  // namespace fx::testing
