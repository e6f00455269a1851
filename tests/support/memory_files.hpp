// A small in-memory file system behind the test seam: paths to bytes, handles.
#pragma once

#include <map>
#include <string>

#include "platform/os_file.hpp"
#include "support/file_faults.hpp"

namespace fx::test {

// Files are byte strings named by any non-empty path; there are no folders. Keeps
// the OsFiles contract, with the faults that FileFaults plans.
class MemoryFiles final : public platform::OsFiles, public FileFaults {
 public:
  // Makes (or replaces) the file at `path`.
  void Put(const std::string& path, std::string bytes) { files_[path] = std::move(bytes); }
  // The bytes of the file at `path`; empty when there is none.
  std::string Get(const std::string& path) const;
  // True when a file is at `path`.
  bool Has(const std::string& path) const { return files_.count(path) != 0; }
  // Moves the file at `from` to `to`, replacing one there; false when `from` has none.
  bool Rename(const std::string& from, const std::string& to);
  // Deletes the file at `path`; false when there is none.
  bool Remove(const std::string& path) { return files_.erase(path) != 0; }
  // Every file, by path.
  const std::map<std::string, std::string>& all() const { return files_; }
  // Handles not closed yet.
  std::size_t openHandles() const { return handles_.size(); }

  platform::OsHandle CreateForWrite(const char* path) override;
  platform::OsHandle OpenForRead(const char* path) override;
  std::int64_t Size(platform::OsHandle handle) override;
  std::int32_t Read(platform::OsHandle handle, void* bytes, std::int32_t count) override;
  std::int32_t Write(platform::OsHandle handle, const void* bytes, std::int32_t count) override;
  bool Close(platform::OsHandle handle) override;
  // The plan's reason for a planned failure, else a fixed one for what this double refuses.
  std::string LastError() override { return FailedByPlan() ? kReason : "refused"; }

 private:
  struct Open {
    std::string path;
    // Where the next read starts; writes always append.
    std::size_t position = 0;
    bool writable = false;
  };

  // The open file of `handle`, or none.
  Open* Find(platform::OsHandle handle);
  platform::OsHandle Add(const char* path, bool writable);

  std::map<std::string, std::string> files_;
  std::map<platform::OsHandle, Open> handles_;
  platform::OsHandle nextHandle_ = 3;
};

}  // namespace fx::test
