// Files that live in memory: the seams' backend for a program with no file system of its
// own (the converter in a web page), where the caller puts the inputs in and takes the
// outputs and the standard streams' text out after the run. The tests' in-memory files
// are this backend behind their fault seam.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/os_file.hpp"
#include "platform/os_path.hpp"

namespace fx::platform::memory {

// Files are byte strings named by non-empty paths; a file goes in a folder (the text
// before its last '/') only once MakeFolder made it, a file without one is at the top.
// A folder opens for reading as on POSIX, and reading it fails ("Is a directory").
// Handles 0, 1 and 2 are standard input (empty), output and error.
class MemoryFiles final : public OsFiles {
 public:
  MemoryFiles() = default;
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // Makes the folder `path`, where files may then be created.
  void MakeFolder(const std::string& path) { folders_.insert(path); }
  // True when MakeFolder made the folder `path`.
  bool IsFolder(const std::string& path) const { return folders_.count(path) != 0; }
  // Makes (or replaces) the file at `path`.
  void Put(const std::string& path, std::string bytes) { files_[path] = std::move(bytes); }
  // The file at `path`, or none.
  const std::string* Find(const std::string& path) const;
  // Removes the file at `path`, if there is one.
  void Remove(const std::string& path) { files_.erase(path); }
  // Gives the file at `from` the name `to`, replacing any file there; false when there is
  // no file at `from`.
  bool Rename(const std::string& from, const std::string& to);
  // Every file's path, in order.
  std::vector<std::string> Paths() const;
  // What was written to standard output or error.
  const std::string& Written(StandardStream stream) const;
  // Removes every file and empties the streams.
  void Clear();
  // Handles opened and not closed yet.
  std::size_t OpenHandles() const { return handles_.size(); }
  // Empties the standard streams; the files stay.
  void ClearStreams();

  // Opens the existing file at `path` for writing after its bytes, as a shell's >> does;
  // kNoHandle when there is none.
  OsHandle OpenForAppend(const char* path);
  // A new file of no name, read and written through its handle, gone when it is closed.
  OsHandle CreateUnnamed();
  // Makes the next read of `handle` start at the file's first byte; false for no handle.
  bool Rewind(OsHandle handle);

  OsHandle CreateForWrite(const char* path) override;
  OsHandle OpenForRead(const char* path) override;
  std::int64_t Size(OsHandle handle) override;
  std::int32_t Read(OsHandle handle, void* bytes, std::int32_t count) override;
  std::int32_t Write(OsHandle handle, const void* bytes, std::int32_t count) override;
  bool Close(OsHandle handle) override;
  std::string LastError() override { return lastError_; }

 private:
  struct Open {
    std::string path;
    // Where the next read starts; writes always append.
    std::size_t position = 0;
    bool writable = false;
    // A CreateUnnamed file, whose bytes are in unnamed_.
    bool unnamed = false;
  };

  // The bytes behind `handle`, or none.
  std::string* Bytes(OsHandle handle, Open** open);
  OsHandle Add(const char* path, bool writable);

  std::map<std::string, std::string> files_;
  std::set<std::string> folders_;
  std::map<OsHandle, Open> handles_;
  std::map<OsHandle, std::string> unnamed_;
  std::string output_;
  std::string error_;
  std::string lastError_;
  OsHandle nextHandle_ = 3;
};

// The path calls over MemoryFiles: a path names a regular file when one is stored under
// it, and a replacement is a stored file under a name of its own until Publish renames it.
class MemoryPaths final : public OsPaths {
 public:
  explicit MemoryPaths(MemoryFiles& files) : files_(files) {}

  PathKind Kind(const char* path) override;
  std::optional<FileIdentity> Identity(const char* path) override;
  // The standard streams are no files of the store.
  std::optional<FileIdentity> HandleIdentity(OsHandle handle) override;
  std::optional<WriteTarget> Resolve(const char* path) override {
    return WriteTarget{path, kNoHandle, std::nullopt};
  }
  bool MayWrite(const char*) override { return true; }
  OsHandle CreateReplacement(const char* target) override;
  bool Sync(OsHandle) override { return true; }
  bool Publish(OsHandle handle, const char* target) override;
  void Discard(OsHandle handle) override;
  bool SyncFolder(const char*) override { return true; }
  OsHandle CreateScratch() override { return files_.CreateUnnamed(); }
  bool Rewind(OsHandle handle) override { return files_.Rewind(handle); }
  OsHandle Standard(StandardStream stream) override;
  std::string LastError() override { return lastError_; }

 private:
  MemoryFiles& files_;
  // The name each open replacement is stored under.
  std::map<OsHandle, std::string> replacements_;
  std::string lastError_;
  unsigned nextReplacement_ = 0;
};

}  // namespace fx::platform::memory
