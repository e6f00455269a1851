// Paths, renames and standard streams on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os_path.hpp"

namespace fx::platform {
namespace {

class PosixPaths final : public OsPaths {
 public:
  PathKind Kind(const char* path) override {
    struct stat info {};
    if (::stat(path, &info) != 0) return PathKind::kMissing;
    return S_ISREG(info.st_mode) ? PathKind::kRegular : PathKind::kOther;
  }

  OsHandle CreateNew(const char* path) override {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd >= 0 ? fd : kNoHandle;
  }

  bool Sync(OsHandle handle) override {
    int result;
    do {
      result = ::fsync(static_cast<int>(handle));
    } while (result != 0 && errno == EINTR);
    return result == 0;
  }

  bool Replace(const char* from, const char* to) override { return std::rename(from, to) == 0; }

  bool Remove(const char* path) override { return ::unlink(path) == 0; }

  OsHandle Standard(StandardStream stream) override {
    switch (stream) {
      case StandardStream::kInput:
        return STDIN_FILENO;
      case StandardStream::kOutput:
        return STDOUT_FILENO;
      case StandardStream::kError:
        return STDERR_FILENO;
    }
    return kNoHandle;
  }

  std::uint32_t ProcessId() override { return static_cast<std::uint32_t>(::getpid()); }
};

}  // namespace

OsPaths& SystemPaths() {
  static PosixPaths paths;
  return paths;
}

}  // namespace fx::platform
