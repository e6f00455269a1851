// The file calls that both Windows file backends make alike, on an open handle: size,
// read, write, close. Each backend adds how it opens a file (ANSI or wide names).
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/os_file.hpp"

namespace fx::platform {

class HandleFiles : public OsFiles {
 public:
  // The whole 64-bit size, so that the caller can refuse what does not fit its counts.
  std::int64_t Size(OsHandle handle) override;
  // A pipe whose writer has finished reads as its end.
  std::int32_t Read(OsHandle handle, void* bytes, std::int32_t count) override;
  // Goes on after a partial write; a failed or empty write ends it.
  std::int32_t Write(OsHandle handle, const void* bytes, std::int32_t count) override;
  bool Close(OsHandle handle) override;

 protected:
  static HANDLE ToHandle(OsHandle handle) { return reinterpret_cast<HANDLE>(handle); }
  // INVALID_HANDLE_VALUE and the null handle both mean that no file was opened.
  static OsHandle FromHandle(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return kNoHandle;
    return reinterpret_cast<OsHandle>(file);
  }
};

}  // namespace fx::platform
