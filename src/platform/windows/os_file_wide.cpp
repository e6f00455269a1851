// File calls on Windows for the command-line converter: wide (UTF-16) calls on UTF-8 names.
#include <windows.h>

#include "platform/os_file.hpp"
#include "platform/windows/utf16.hpp"

namespace fx::platform {
namespace {

class WindowsFiles final : public OsFiles {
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

  // The whole 64-bit size, so that the caller can refuse what does not fit its counts.
  std::int64_t Size(OsHandle handle) override {
    DWORD high = 0;
    const DWORD low = GetFileSize(ToHandle(handle), &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
  }

  std::int32_t Read(OsHandle handle, void* bytes, std::int32_t count) override {
    if (count < 0) return -1;
    DWORD got = 0;
    // A pipe whose writer has finished ends with ERROR_BROKEN_PIPE: its end, not a fault.
    if (!ReadFile(ToHandle(handle), bytes, static_cast<DWORD>(count), &got, nullptr))
      return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return static_cast<std::int32_t>(got);
  }

  // Goes on after a partial write; a failed or empty write ends it. A console is given
  // UTF-8 text (messages, names) as UTF-16, which it shows whatever its code page; other
  // bytes (a listing's Windows-1252 names) go to it as they are.
  std::int32_t Write(OsHandle handle, const void* bytes, std::int32_t count) override {
    if (count < 0) return -1;
    if (WriteConsoleText(ToHandle(handle), static_cast<const char*>(bytes), count)) return count;
    const char* next = static_cast<const char*>(bytes);
    std::int32_t done = 0;
    while (done < count) {
      DWORD put = 0;
      if (!WriteFile(ToHandle(handle), next + done, static_cast<DWORD>(count - done), &put,
                     nullptr) ||
          put == 0) {
        return done > 0 ? done : -1;
      }
      done += static_cast<std::int32_t>(put);
    }
    return done;
  }

  // kNoHandle is INVALID_HANDLE_VALUE, which CloseHandle takes for the process itself.
  bool Close(OsHandle handle) override {
    return handle != kNoHandle && CloseHandle(ToHandle(handle)) != 0;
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
  static HANDLE ToHandle(OsHandle handle) { return reinterpret_cast<HANDLE>(handle); }
  // INVALID_HANDLE_VALUE and the null handle both mean that no file was opened.
  static OsHandle FromHandle(HANDLE file) {
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return kNoHandle;
    return reinterpret_cast<OsHandle>(file);
  }
};

}  // namespace

OsFiles& SystemFiles() {
  static WindowsFiles files;
  return files;
}

}  // namespace fx::platform
