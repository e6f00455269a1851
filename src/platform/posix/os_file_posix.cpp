// File calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os_file.hpp"

namespace fx::platform {
namespace {

// Opens `path`, again while a signal interrupts the call (a FIFO's open waits for its
// writer); -1 on failure.
int OpenRetried(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

class PosixFiles final : public OsFiles {
 public:
  OsHandle CreateForWrite(const char* path) override {
    const int fd = OpenRetried(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    return fd >= 0 ? fd : kNoHandle;
  }

  OsHandle OpenForRead(const char* path) override {
    const int fd = OpenRetried(path, O_RDONLY | O_CLOEXEC);
    return fd >= 0 ? fd : kNoHandle;
  }

  std::int64_t Size(OsHandle handle) override {
    struct stat info {};
    int result;
    do {
      result = ::fstat(Fd(handle), &info);
    } while (result != 0 && errno == EINTR);
    if (result != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<std::int64_t>(info.st_size);
  }

  std::int32_t Read(OsHandle handle, void* bytes, std::int32_t count) override {
    if (count < 0) return -1;
    ssize_t got;
    do {
      got = ::read(Fd(handle), bytes, static_cast<std::size_t>(count));
    } while (got < 0 && errno == EINTR);
    return static_cast<std::int32_t>(got);
  }

  // Goes on after a partial write and retries on EINTR; any other error ends it.
  std::int32_t Write(OsHandle handle, const void* bytes, std::int32_t count) override {
    if (count < 0) return -1;
    const char* next = static_cast<const char*>(bytes);
    std::int32_t done = 0;
    while (done < count) {
      const ssize_t put = ::write(Fd(handle), next + done, static_cast<std::size_t>(count - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return done > 0 ? done : -1;
      done += static_cast<std::int32_t>(put);
    }
    return done;
  }

  bool Close(OsHandle handle) override { return handle != kNoHandle && ::close(Fd(handle)) == 0; }

  std::string LastError() override { return std::strerror(errno); }

 private:
  static int Fd(OsHandle handle) { return static_cast<int>(handle); }
};

}  // namespace

OsFiles& SystemFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace fx::platform
