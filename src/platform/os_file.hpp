// The narrow set of system file calls the program makes. Each platform has one
// implementation file; tests wrap one to count calls or make a call fail.
#pragma once

#include <cstdint>

namespace fx::platform {

// A system file handle; kNoHandle stands for "no file".
using OsHandle = std::intptr_t;
inline constexpr OsHandle kNoHandle = -1;

// The system file calls behind file output and XML loading.
class OsFiles {
 public:
  virtual ~OsFiles() = default;
  // Creates the file, or empties an existing one, open for writing; kNoHandle on failure.
  virtual OsHandle CreateForWrite(const char* path) = 0;
  // Opens an existing file for reading, others may read it too; kNoHandle on failure.
  virtual OsHandle OpenForRead(const char* path) = 0;
  // The file's size in bytes, or -1 when the system cannot tell.
  virtual std::int64_t Size(OsHandle handle) = 0;
  // Reads up to `count` bytes; the number read (0 at the end of the file), or -1 on error.
  virtual std::int32_t Read(OsHandle handle, void* bytes, std::int32_t count) = 0;
  // Writes `count` bytes; the number the system reports written (fewer on a short
  // write), or -1 on error.
  virtual std::int32_t Write(OsHandle handle, const void* bytes, std::int32_t count) = 0;
  // Closes the handle; false when the system reports a failure.
  virtual bool Close(OsHandle handle) = 0;
};

// The platform's own file calls.
OsFiles& SystemFiles();

}  // namespace fx::platform
