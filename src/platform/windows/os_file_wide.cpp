// File calls on Windows for the command-line converter: wide (UTF-16) calls on UTF-8 names.
#include <windows.h>

#include "platform/os_file.hpp"
#include "platform/windows/handle_files.hpp"
#include "platform/windows/utf16.hpp"

namespace fx::platform {
namespace {

class WindowsFiles final : public HandleFiles {
 public:
  // CREATE_ALWAYS is refused for an existing hidden or system file; the second
  // form opens such a file for writing only and empties it, keeping its attributes.
  OsHandle CreateForWrite(const char* path) override {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         TRUNCATE_EXISTING, 0, nullptr);
    }
    return FromHandle(file);
  }

  OsHandle OpenForRead(const char* path) override {
    return FromHandle(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  // A console is given UTF-8 text (messages, names) as UTF-16, which it shows whatever
  // its code page; other bytes (a listing's Windows-1252 names) go to it as they are.
  std::int32_t Write(OsHandle handle, const void* bytes, std::int32_t count) override {
    if (count < 0) return -1;
    if (WriteConsoleText(ToHandle(handle), static_cast<const char*>(bytes), count)) return count;
    return HandleFiles::Write(handle, bytes, count);
  }

  std::string LastError() override { return SystemMessage(GetLastError()); }

 private:
  // Writes valid UTF-8 to a console as UTF-16; false when `handle` is no console or the
  // bytes are not UTF-8 (nothing is written then).
  static bool WriteConsoleText(HANDLE handle, const char* bytes, std::int32_t count) {
    DWORD mode = 0;
    if (count == 0 || !GetConsoleMode(handle, &mode)) return false;
    const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
    if (wide <= 0) return false;
    std::wstring text(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, count, text.data(), wide);
    DWORD written = 0;
    return WriteConsoleW(handle, text.data(), static_cast<DWORD>(wide), &written, nullptr) != 0;
  }
};

}  // namespace

OsFiles& SystemFiles() {
  static WindowsFiles files;
  return files;
}

}  // namespace fx::platform
