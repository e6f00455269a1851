// The web page's in-memory files behind the test seam.
#pragma once

#include <map>
#include <string>

#include "platform/memory/memory_files.hpp"
#include "platform/os_file.hpp"
#include "support/file_faults.hpp"

namespace fx::test {

// Passes every call to the in-memory backend, as FileFaults plans and records it. Files
// are named by any non-empty path: a file's folder is made when the file is created.
class MemoryFiles final : public platform::OsFiles, public FileFaults {
 public:
  // Makes (or replaces) the file at `path`.
  void Put(const std::string& path, std::string bytes) { files_.Put(path, std::move(bytes)); }
  // The bytes of the file at `path`; empty when there is none.
  std::string Get(const std::string& path) const;
  // True when a file is at `path`.
  bool Has(const std::string& path) const { return files_.Find(path) != nullptr; }
  // Moves the file at `from` to `to`, replacing one there; false when `from` has none.
  bool Rename(const std::string& from, const std::string& to) { return files_.Rename(from, to); }
  // Deletes the file at `path`; false when there is none.
  bool Remove(const std::string& path);
  // Every file, by path.
  std::map<std::string, std::string> all() const;
  // Handles not closed yet.
  std::size_t openHandles() const { return files_.OpenHandles(); }

  // Opens the existing file at `path` for writing after its bytes, as a shell's >> does.
  platform::OsHandle OpenForAppend(const char* path);
  // A new file of no name, gone when it is closed; Rewind starts its reading again.
  platform::OsHandle CreateUnnamed() { return files_.CreateUnnamed(); }
  bool Rewind(platform::OsHandle handle) { return files_.Rewind(handle); }

  platform::OsHandle CreateForWrite(const char* path) override;
  platform::OsHandle OpenForRead(const char* path) override;
  std::int64_t Size(platform::OsHandle handle) override;
  std::int32_t Read(platform::OsHandle handle, void* bytes, std::int32_t count) override;
  std::int32_t Write(platform::OsHandle handle, const void* bytes, std::int32_t count) override;
  bool Close(platform::OsHandle handle) override;
  std::string LastError() override { return FailedByPlan() ? kReason : files_.LastError(); }

 private:
  platform::memory::MemoryFiles files_;
};

}  // namespace fx::test
