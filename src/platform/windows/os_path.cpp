// Paths, identities, replacement files and standard streams on Windows, for the
// command-line converter: wide (UTF-16) calls on UTF-8 names.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "platform/os_path.hpp"
#include "platform/windows/utf16.hpp"

namespace fx::platform {
namespace {

// Temporary names tried in a folder before giving up.
constexpr int kTemporaryNames = 100;

// The folder part of `path`, with its separator ("" for a bare name).
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// Opens what `path` names for looking at it only; a folder too.
HANDLE OpenToLook(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The volume serial number and file index of an open file; a console or a pipe, which has
// neither, is no regular file.
std::optional<FileIdentity> IdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK) {
    FileIdentity stream{0, reinterpret_cast<std::uintptr_t>(file), {}};
    stream.regular = false;
    return stream;
  }
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  FileIdentity identity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                        {}};
  identity.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return identity;
}

// The names of replacement files, which the console's Ctrl-C and close remove before the
// process ends; the handler runs on a thread of its own, so the list has a lock.
CRITICAL_SECTION pendingLock;
std::vector<std::wstring>* pending = nullptr;

BOOL WINAPI RemovePendingAndEnd(DWORD event) {
  EnterCriticalSection(&pendingLock);
  for (const std::wstring& name : *pending) DeleteFileW(name.c_str());
  // The statuses a POSIX shell gives for SIGINT and SIGTERM.
  ExitProcess(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 143);
}

void AddPending(const std::wstring& name) {
  if (pending == nullptr) {
    InitializeCriticalSection(&pendingLock);
    pending = new std::vector<std::wstring>;
    SetConsoleCtrlHandler(RemovePendingAndEnd, TRUE);
  }
  EnterCriticalSection(&pendingLock);
  pending->push_back(name);
  LeaveCriticalSection(&pendingLock);
}

void DropPending(const std::wstring& name) {
  if (pending == nullptr) return;
  EnterCriticalSection(&pendingLock);
  for (auto it = pending->begin(); it != pending->end(); ++it) {
    if (*it == name) {
      pending->erase(it);
      break;
    }
  }
  LeaveCriticalSection(&pendingLock);
}

// Removes a replacement file, keeping the last error.
void RemoveNamed(const std::wstring& name) {
  const DWORD saved = GetLastError();
  DeleteFileW(name.c_str());
  DropPending(name);
  SetLastError(saved);
}

class WindowsPaths final : public OsPaths {
 public:
  // A device such as NUL or CON opens, but is no disk file; a folder opens only with
  // FILE_FLAG_BACKUP_SEMANTICS.
  PathKind Kind(const char* path) override {
    HANDLE file = OpenToLook(Wide(path));
    if (file == INVALID_HANDLE_VALUE) return PathKind::kMissing;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileType(file) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(file, &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(file);
    return regular ? PathKind::kRegular : PathKind::kOther;
  }

  bool IsFolder(const char* path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  // A missing file: its folder's identity and its full name's last part upper-cased, as
  // the file system compares names (trailing dots and blanks are already gone).
  std::optional<FileIdentity> Identity(const char* path) override {
    const std::wstring wide = Wide(path);
    HANDLE file = OpenToLook(wide);
    if (file != INVALID_HANDLE_VALUE) {
      std::optional<FileIdentity> identity = IdentityOf(file);
      CloseHandle(file);
      return identity;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return std::nullopt;
    std::wstring full(32768, L'\0');
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return std::nullopt;
    full.resize(length);
    const std::wstring folder = FolderOf(full);
    std::wstring name = full.substr(folder.size());
    if (name.empty()) return std::nullopt;
    LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.c_str(), static_cast<int>(name.size()),
                 name.data(), static_cast<int>(name.size()));
    file = OpenToLook(folder);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileIdentity> identity = IdentityOf(file);
    CloseHandle(file);
    if (identity) {
      identity->name = Utf8(name.c_str());
      identity->regular = true;
    }
    return identity;
  }

  std::optional<FileIdentity> HandleIdentity(OsHandle handle) override {
    return IdentityOf(reinterpret_cast<HANDLE>(handle));
  }

  // A symbolic link (a reparse point) is followed to the file it names, as the system
  // follows it.
  std::optional<WriteTarget> Resolve(const char* path) override {
    const std::wstring wide = Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
      return WriteTarget{path, kNoHandle, std::nullopt};
    HANDLE file = OpenToLook(wide);
    if (file == INVALID_HANDLE_VALUE) return WriteTarget{path, kNoHandle, std::nullopt};
    std::wstring final(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
    CloseHandle(file);
    if (length == 0 || length >= final.size()) return WriteTarget{path, kNoHandle, std::nullopt};
    final.resize(length);
    return WriteTarget{Utf8(final.c_str()), kNoHandle, std::nullopt};
  }

  bool MayWrite(const char* path) override {
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    return true;
  }

  OsHandle CreateReplacement(const char* target) override {
    const std::wstring stem =
        FolderOf(Wide(target)) + L".fx2asm-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (int n = 0; n < kTemporaryNames; ++n) {
      const std::wstring name = stem + std::to_wstring(n);
      AddPending(name);
      // FILE_SHARE_DELETE lets the Ctrl-C handler delete the file while it is open here;
      // the system removes it when the process ends and closes the handle.
      HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE && file != nullptr) {
        const auto handle = reinterpret_cast<OsHandle>(file);
        open_[handle] = name;
        return handle;
      }
      const DWORD error = GetLastError();
      DropPending(name);
      SetLastError(error);
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return kNoHandle;
    }
    return kNoHandle;
  }

  std::string ScratchFolder() override {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return length == 0 || length > MAX_PATH ? std::string() : Utf8(folder);
  }

  OsHandle CreateScratch() override {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return kNoHandle;
    const std::wstring stem =
        std::wstring(folder) + L".fx2asm-" + std::to_wstring(GetCurrentProcessId()) + L"-s";
    for (int n = 0; n < kTemporaryNames; ++n) {
      const std::wstring name = stem + std::to_wstring(n);
      // Removed by the system when the handle closes, whatever ends the process.
      HANDLE file =
          CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
      if (file != INVALID_HANDLE_VALUE && file != nullptr) return reinterpret_cast<OsHandle>(file);
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return kNoHandle;
    }
    return kNoHandle;
  }

  bool Rewind(OsHandle handle) override {
    LARGE_INTEGER start{};
    return SetFilePointerEx(reinterpret_cast<HANDLE>(handle), start, nullptr, FILE_BEGIN) != 0;
  }

  bool Sync(OsHandle handle) override {
    return FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != 0;
  }

  bool Publish(OsHandle handle, const char* target) override {
    const auto found = open_.find(handle);
    if (found == open_.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    const std::wstring name = found->second;
    open_.erase(found);
    if (!CloseHandle(reinterpret_cast<HANDLE>(handle)) ||
        !MoveFileExW(name.c_str(), Wide(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      RemoveNamed(name);
      return false;
    }
    DropPending(name);
    return true;
  }

  void Discard(OsHandle handle) override {
    const DWORD saved = GetLastError();
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    const auto found = open_.find(handle);
    if (found != open_.end()) {
      RemoveNamed(found->second);
      open_.erase(found);
    }
    SetLastError(saved);
  }

  // MoveFileExW with MOVEFILE_WRITE_THROUGH returns once the move is on the disk.
  bool SyncFolder(const char*) override { return true; }

  // The console handles pass bytes unchanged: no CR is added before LF.
  OsHandle Standard(StandardStream stream) override {
    DWORD which = STD_INPUT_HANDLE;
    if (stream == StandardStream::kOutput) which = STD_OUTPUT_HANDLE;
    if (stream == StandardStream::kError) which = STD_ERROR_HANDLE;
    HANDLE handle = GetStdHandle(which);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return kNoHandle;
    return reinterpret_cast<OsHandle>(handle);
  }

  std::string LastError() override { return SystemMessage(GetLastError()); }

 private:
  // The replacement files open now, each with its name.
  std::map<OsHandle, std::wstring> open_;
};

}  // namespace

OsPaths& SystemPaths() {
  static WindowsPaths paths;
  return paths;
}

// Windows has no SIGPIPE (a write to a closed pipe fails), and a closed standard handle
// is never given to a file the run opens.
void PrepareOutputProcess() {}

}  // namespace fx::platform
