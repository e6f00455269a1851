// The narrow set of system file calls the program makes. Each platform has one
// implementation file; tests put doubles of their own in its place.
#pragma once

#include <cstdint>
#include <string>

namespace fx::platform {

// A system file handle; kNoHandle stands for "no file".
using OsHandle = std::intptr_t;
inline constexpr OsHandle kNoHandle = -1;

// The system file calls behind file output and XML loading. Every backend keeps
// the same contract:
// - a handle comes from CreateForWrite or OpenForRead and is given back to Close
//   once; kNoHandle is never a file, and Close refuses it with false;
// - a negative count is refused: Read and Write give -1 and touch nothing;
// - Write puts all `count` bytes out, going on after partial writes; when the
//   system stops early it gives the bytes written before that, or -1 for none;
// - a write on a handle opened for reading gives -1.
class OsFiles {
 public:
  virtual ~OsFiles() = default;
  // Creates the file, or empties an existing one, open for writing; kNoHandle on failure.
  virtual OsHandle CreateForWrite(const char* path) = 0;
  // Opens an existing file for reading, others may read it too; kNoHandle on failure.
  virtual OsHandle OpenForRead(const char* path) = 0;
  // The file's size in bytes, or -1 when the system cannot tell or it is no plain file.
  virtual std::int64_t Size(OsHandle handle) = 0;
  // Reads up to `count` bytes; the number read (0 at the end of the file), or -1 on error.
  virtual std::int32_t Read(OsHandle handle, void* bytes, std::int32_t count) = 0;
  // Writes all `count` bytes; `count`, fewer when the system stopped early, -1 when
  // nothing was written.
  virtual std::int32_t Write(OsHandle handle, const void* bytes, std::int32_t count) = 0;
  // Closes the handle; false when the system reports a failure.
  virtual bool Close(OsHandle handle) = 0;
  // The system's words for why the last failed call failed, asked right after it; empty
  // when the backend does not tell.
  virtual std::string LastError() { return {}; }
};

// Passes every call on to another OsFiles: the base of a wrapper that watches some calls
// (what a reading took in, how many bytes an output has put out) and overrides those alone.
class PassingFiles : public OsFiles {
 public:
  explicit PassingFiles(OsFiles& files) : files_(files) {}
  OsHandle CreateForWrite(const char* path) override { return files_.CreateForWrite(path); }
  OsHandle OpenForRead(const char* path) override { return files_.OpenForRead(path); }
  std::int64_t Size(OsHandle handle) override { return files_.Size(handle); }
  std::int32_t Read(OsHandle handle, void* bytes, std::int32_t count) override {
    return files_.Read(handle, bytes, count);
  }
  std::int32_t Write(OsHandle handle, const void* bytes, std::int32_t count) override {
    return files_.Write(handle, bytes, count);
  }
  bool Close(OsHandle handle) override { return files_.Close(handle); }
  std::string LastError() override { return files_.LastError(); }

 protected:
  OsFiles& files_;
};

// The platform's own file calls; only a program's entry names them.
OsFiles& SystemFiles();

}  // namespace fx::platform
