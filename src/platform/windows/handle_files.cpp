#include "platform/windows/handle_files.hpp"

namespace fx::platform {

std::int64_t HandleFiles::Size(OsHandle handle) {
  DWORD high = 0;
  const DWORD low = GetFileSize(ToHandle(handle), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

std::int32_t HandleFiles::Read(OsHandle handle, void* bytes, std::int32_t count) {
  if (count < 0) return -1;
  DWORD got = 0;
  // A pipe whose writer has finished ends with ERROR_BROKEN_PIPE: its end, not a fault.
  if (!ReadFile(ToHandle(handle), bytes, static_cast<DWORD>(count), &got, nullptr))
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  return static_cast<std::int32_t>(got);
}

std::int32_t HandleFiles::Write(OsHandle handle, const void* bytes, std::int32_t count) {
  if (count < 0) return -1;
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
bool HandleFiles::Close(OsHandle handle) {
  return handle != kNoHandle && CloseHandle(ToHandle(handle)) != 0;
}

}  // namespace fx::platform
