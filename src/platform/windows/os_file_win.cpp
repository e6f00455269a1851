// File calls on Windows (kernel32, ANSI paths).
#include <windows.h>

#include "platform/os_file.hpp"
#include "platform/windows/handle_files.hpp"

namespace fx::platform {
namespace {

class WindowsFiles final : public HandleFiles {
 public:
  // CREATE_ALWAYS is refused for an existing hidden or system file; the second
  // form opens such a file for writing only and empties it, keeping its attributes.
  OsHandle CreateForWrite(const char* path) override {
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      file =
          CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING, 0, nullptr);
    }
    return FromHandle(file);
  }

  OsHandle OpenForRead(const char* path) override {
    return FromHandle(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  }
};

}  // namespace

OsFiles& SystemFiles() {
  static WindowsFiles files;
  return files;
}

}  // namespace fx::platform
