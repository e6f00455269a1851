// Paths, renames and standard streams on Windows (kernel32, ANSI paths).
#include <windows.h>

#include "platform/os_path.hpp"

namespace fx::platform {
namespace {

class WindowsPaths final : public OsPaths {
 public:
  // A device such as NUL or CON opens, but is no disk file; a folder opens only with
  // FILE_FLAG_BACKUP_SEMANTICS.
  PathKind Kind(const char* path) override {
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return PathKind::kMissing;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(file) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(file, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(file);
    return regular ? PathKind::kRegular : PathKind::kOther;
  }

  OsHandle CreateNew(const char* path) override {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return kNoHandle;
    return reinterpret_cast<OsHandle>(file);
  }

  bool Sync(OsHandle handle) override {
    return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
  }

  bool Replace(const char* from, const char* to) override {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  bool Remove(const char* path) override { return DeleteFileA(path) != 0; }

  // The console handles pass bytes unchanged: no CR is added before LF.
  OsHandle Standard(StandardStream stream) override {
    DWORD which = STD_INPUT_HANDLE;
    if (stream == StandardStream::kOutput) which = STD_OUTPUT_HANDLE;
    if (stream == StandardStream::kError) which = STD_ERROR_HANDLE;
    HANDLE handle = GetStdHandle(which);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return kNoHandle;
    return reinterpret_cast<OsHandle>(handle);
  }

  std::uint32_t ProcessId() override { return GetCurrentProcessId(); }
};

}  // namespace

OsPaths& SystemPaths() {
  static WindowsPaths paths;
  return paths;
}

}  // namespace fx::platform
