// Paths, identities, replacement files and standard streams on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/os_path.hpp"

namespace fx::platform {
namespace {

// Links followed before giving up, as the kernel does.
constexpr int kMostLinks = 40;

// Calls `call` again while the system says a signal interrupted it.
template <typename Call>
auto Retried(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// The signals that end the process by default and can be caught: a named replacement
// file is removed before the process ends by one of them. SIGPIPE and SIGXFSZ are
// ignored instead (PrepareOutputProcess), so that the write fails with its reason.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
// Temporary names tried in a folder before giving up.
constexpr int kTemporaryNames = 100;

// The folder part of `path`, with its slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The descriptor that /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N
// stands for; -1 for any other name.
int DescriptorNamed(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t length = std::strlen(prefix);
    if (path.compare(0, length, prefix) != 0) continue;
    const std::string digits = path.substr(length);
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    return std::atoi(digits.c_str());
  }
  return -1;
}

// Replacements that wait open for their Publish at most (MostWaiting), and descriptors
// kept free beside them for the inputs and the folders.
constexpr std::size_t kMostWaiting = 4096;
constexpr rlim_t kSpareDescriptors = 64;

// The names of replacement files that exist under a name, for the signal handler to
// remove: one for each replacement that may wait. Only async-signal-safe calls touch them
// there.
constexpr std::size_t kPendingSlots = kMostWaiting;
std::atomic<char*> pending[kPendingSlots];
static_assert(std::atomic<char*>::is_always_lock_free);

// An ending signal: removes the named replacement files, then ends the process by the
// same signal, so that the parent sees the usual status.
extern "C" void RemovePendingAndDie(int signal) {
  const int saved = errno;
  for (std::atomic<char*>& slot : pending) {
    if (const char* name = slot.load()) ::unlink(name);
  }
  errno = saved;
  ::raise(signal);  // the handler was reset to the default, which runs on return
}

// Installs the handler once, only over a signal's default action: a signal the process
// was started ignoring stays ignored. Called while the ending signals are held, so that
// the handler, set in the same call that reads the old action, takes no signal before a
// non-default action is put back.
void HandleEndingSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = RemovePendingAndDie;
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  // Another ending signal waits until this one has removed the files.
  sigemptyset(&action.sa_mask);
  for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
  for (const int signal : kEndingSignals) {
    struct sigaction old {};
    if (::sigaction(signal, &action, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL)
      ::sigaction(signal, &old, nullptr);
  }
}

// The ending signals wait while a name is made or given up, so that a named file and its
// record in `pending` come and go together.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kEndingSignals) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &old_);
  }
  ~SignalsHeld() {
    const int saved = errno;
    ::sigprocmask(SIG_SETMASK, &old_, nullptr);
    errno = saved;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Records a named file for the handler; false when every slot is taken.
bool AddPending(const std::string& name) {
  for (std::atomic<char*>& slot : pending) {
    if (slot.load() != nullptr) continue;
    char* copy = ::strdup(name.c_str());
    if (copy == nullptr) return false;
    slot.store(copy);
    return true;
  }
  return false;
}

void DropPending(const std::string& name) {
  for (std::atomic<char*>& slot : pending) {
    char* held = slot.load();
    if (held != nullptr && name == held) {
      slot.store(nullptr);
      std::free(held);
      return;
    }
  }
}

// The first of the short names a file of this process takes in `folder`.
std::string TemporaryStem(const std::string& folder) {
  static const std::string pid = std::to_string(::getpid());
  return folder + ".fx2asm-" + pid + "-";
}

// The number of the next short name to try: each name is tried once per process, so that
// the many named files that wait together in one folder never run out of names to try.
unsigned NextTemporary() {
  static unsigned next = 0;
  return next++;
}

// Makes a new file under a short free name in `folder`, recorded for the signal handler:
// its descriptor, or -1.
int NewNamedFile(const std::string& folder, std::string& name) {
  const std::string stem = TemporaryStem(folder);
  for (int n = 0; n < kTemporaryNames; ++n) {
    name = stem + std::to_string(NextTemporary());
    const SignalsHeld held;
    HandleEndingSignals();
    const int fd = Retried(
        [&] { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    if (!AddPending(name)) {
      const int saved = errno;
      ::close(fd);
      (void)Retried([&] { return ::unlink(name.c_str()); });
      errno = saved != 0 ? saved : EMFILE;
      return -1;
    }
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// Links the unnamed file `self` under a short free name beside `target` and renames that
// over `target`, the ending signals held from the link to the rename: no signal the
// process can catch finds the name there, so it needs no record for the handler. False,
// keeping errno, when either step failed; the short name is gone then.
bool LinkOver(const std::string& self, const char* target) {
  const std::string stem = TemporaryStem(FolderOf(target));
  const SignalsHeld held;
  for (int n = 0; n < kTemporaryNames; ++n) {
    const std::string name = stem + std::to_string(n);
    if (Retried([&] {
          return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        }) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (Retried([&] { return ::rename(name.c_str(), target); }) == 0) return true;
    const int saved = errno;
    (void)Retried([&] { return ::unlink(name.c_str()); });
    errno = saved;
    return false;
  }
  errno = EEXIST;
  return false;
}

// Removes a named file made by NewNamedFile, keeping errno.
void RemoveNamed(const std::string& name) {
  const int saved = errno;
  const SignalsHeld held;
  (void)Retried([&] { return ::unlink(name.c_str()); });
  DropPending(name);
  errno = saved;
}

// Renames a named file over `target`; on failure removes it. Keeps errno of a failure.
bool RenameNamed(const std::string& name, const char* target) {
  const SignalsHeld held;
  if (Retried([&] { return ::rename(name.c_str(), target); }) != 0) {
    RemoveNamed(name);
    return false;
  }
  DropPending(name);
  return true;
}

// Gives the new file the mode of the file it replaces, and its owner and group as far as
// the process may: a group the user belongs to, any owner for root.
void CopyAttributes(int fd, const struct stat& replaced) {
  const int saved = errno;
  if (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()) {
    if (Retried([&] { return ::fchown(fd, replaced.st_uid, replaced.st_gid); }) != 0)
      (void)Retried([&] { return ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid); });
  }
  // After the owner: changing it clears the set-user-ID and set-group-ID bits.
  (void)Retried([&] { return ::fchmod(fd, replaced.st_mode & 07777); });
  errno = saved;
}

// The identity of what `info` describes.
FileIdentity IdentityOf(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino),
                      {},
                      S_ISREG(info.st_mode)};
}

// False for a link that fs.protected_symlinks has the kernel refuse to follow: in a sticky
// folder that anyone may write, owned neither by the folder's owner nor by the follower.
bool MayFollow(const std::string& link, const struct stat& linkInfo) {
  const std::string folder = FolderOf(link);
  struct stat info {};
  if (Retried([&] { return ::stat(folder.empty() ? "." : folder.c_str(), &info); }) != 0)
    return true;
  const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return !shared || linkInfo.st_uid == info.st_uid || linkInfo.st_uid == ::geteuid();
}

class PosixPaths final : public OsPaths {
 public:
  PathKind Kind(const char* path) override {
    struct stat info {};
    if (Retried([&] { return ::stat(path, &info); }) != 0) return PathKind::kMissing;
    return S_ISREG(info.st_mode) ? PathKind::kRegular : PathKind::kOther;
  }

  bool IsFolder(const char* path) override {
    struct stat info {};
    return Retried([&] { return ::stat(path, &info); }) == 0 && S_ISDIR(info.st_mode);
  }

  std::optional<FileIdentity> Identity(const char* path) override {
    const std::optional<WriteTarget> target = Resolve(path);
    if (!target) return std::nullopt;
    if (target->stream != kNoHandle) return HandleIdentity(target->stream);
    struct stat info {};
    if (Retried([&] { return ::stat(target->path.c_str(), &info); }) == 0) return IdentityOf(info);
    if (errno != ENOENT) return std::nullopt;
    const std::string folder = FolderOf(target->path);
    const std::string name = target->path.substr(folder.size());
    if (name.empty() ||
        Retried([&] { return ::stat(folder.empty() ? "." : folder.c_str(), &info); }) != 0 ||
        !S_ISDIR(info.st_mode))
      return std::nullopt;
    FileIdentity identity = IdentityOf(info);
    identity.name = name;
    identity.regular = true;
    return identity;
  }

  std::optional<FileIdentity> HandleIdentity(OsHandle handle) override {
    struct stat info {};
    if (Retried([&] { return ::fstat(static_cast<int>(handle), &info); }) != 0) return std::nullopt;
    return IdentityOf(info);
  }

  // The links of the final name are followed here, one at a time as the kernel would, so
  // that the replacement can take the place of the file at the chain's end; a name of a
  // descriptor met on the way stands for that descriptor, with /proc mounted or not.
  std::optional<WriteTarget> Resolve(const char* path) override {
    std::string current = path;
    for (int links = 0;; ++links) {
      const int fd = DescriptorNamed(current);
      if (fd >= 0) return WriteTarget{current, fd, std::nullopt};
      struct stat info {};
      if (Retried([&] { return ::lstat(current.c_str(), &info); }) != 0) {
        resolved_.reset();
        return WriteTarget{current, kNoHandle, PathKind::kMissing};
      }
      if (!S_ISLNK(info.st_mode)) {
        // What the chain ends at, kept for CreateReplacement of the same path.
        resolved_ = Resolved{current, info};
        return WriteTarget{current, kNoHandle,
                           S_ISREG(info.st_mode) ? PathKind::kRegular : PathKind::kOther};
      }
      if (links == kMostLinks) {
        errno = ELOOP;
        return std::nullopt;
      }
      if (!MayFollow(current, info)) {
        errno = EACCES;
        return std::nullopt;
      }
      std::string target(PATH_MAX, '\0');
      const ssize_t length =
          Retried([&] { return ::readlink(current.c_str(), target.data(), target.size()); });
      if (length < 0) return std::nullopt;
      if (length == 0 || static_cast<std::size_t>(length) >= target.size()) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return std::nullopt;
      }
      target.resize(static_cast<std::size_t>(length));
      current = target.front() == '/' ? target : FolderOf(current) + target;
    }
  }

  bool MayWrite(const char* path) override {
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
  }

  OsHandle CreateReplacement(const char* target) override {
    const std::string folder = FolderOf(target);
    // The status Resolve just found for this path, else the file's own.
    struct stat replaced {};
    bool replacing = false;
    if (resolved_ && resolved_->path == target) {
      replaced = resolved_->info;
      replacing = S_ISREG(replaced.st_mode);
    } else {
      replacing =
          Retried([&] { return ::stat(target, &replaced); }) == 0 && S_ISREG(replaced.st_mode);
    }
    resolved_.reset();
    int fd = -1;
    std::string name;
#ifdef O_TMPFILE
    // Unnamed until Publish links it in: nothing is left behind, whatever ends the process.
    // Linking needs /proc (looked for once); without it, or where the file system has no
    // unnamed files, the file gets a name at once.
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (linkable)
      fd = Retried([&] {
        return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                      0666);
      });
#endif
    if (fd < 0) fd = NewNamedFile(folder, name);
    if (fd < 0) return kNoHandle;
    if (replacing) CopyAttributes(fd, replaced);
    open_[fd] = Replacement{name, replacing};
    return fd;
  }

  bool Sync(OsHandle handle) override {
    return Retried([&] { return ::fsync(static_cast<int>(handle)); }) == 0;
  }

  std::string ScratchFolder() override {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  }

  OsHandle CreateScratch() override {
    const std::string folder = ScratchFolder();
#ifdef O_TMPFILE
    const int unnamed =
        Retried([&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
    if (unnamed >= 0) return unnamed;
#endif
    // Where the file system has no unnamed files: a new name, removed at once, the ending
    // signals held between the two.
    const std::string stem = folder + "/" + TemporaryStem("");
    for (int n = 0; n < kTemporaryNames; ++n) {
      const std::string name = stem + std::to_string(NextTemporary());
      const SignalsHeld held;
      const int fd = Retried(
          [&] { return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
      if (fd < 0 && errno == EEXIST) continue;
      if (fd >= 0) (void)Retried([&] { return ::unlink(name.c_str()); });
      return fd < 0 ? kNoHandle : fd;
    }
    errno = EEXIST;
    return kNoHandle;
  }

  bool Rewind(OsHandle handle) override {
    return ::lseek(static_cast<int>(handle), 0, SEEK_SET) == 0;
  }

  void StartSync(OsHandle handle) override {
#ifdef SYNC_FILE_RANGE_WRITE
    const int saved = errno;
    (void)::sync_file_range(static_cast<int>(handle), 0, 0, SYNC_FILE_RANGE_WRITE);
    errno = saved;
#else
    (void)handle;
#endif
  }

  bool Publish(OsHandle handle, const char* target) override {
    const int fd = static_cast<int>(handle);
    const auto found = open_.find(fd);
    if (found == open_.end()) {
      errno = EBADF;
      return false;
    }
    const Replacement replacement = found->second;
    open_.erase(found);
    const std::string& name = replacement.name;
    if (!name.empty()) {
      if (::close(fd) != 0) {
        RemoveNamed(name);
        return false;
      }
      return RenameNamed(name, target);
    }
    // An unnamed file: linked straight in where the name was free, else (or when a file
    // took the name since) linked under a temporary name that is renamed over the target.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    bool published = false;
    errno = EEXIST;
    if (!replacement.replacing)
      published = Retried([&] {
                    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target, AT_SYMLINK_FOLLOW);
                  }) == 0;
    if (!published && errno == EEXIST) published = LinkOver(self, target);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return published;
  }

  void Discard(OsHandle handle) override {
    const int fd = static_cast<int>(handle);
    const auto found = open_.find(fd);
    const int saved = errno;
    ::close(fd);
    if (found != open_.end()) {
      if (!found->second.name.empty()) RemoveNamed(found->second.name);
      open_.erase(found);
    }
    errno = saved;
  }

  // As a database does after a new name appears: the folder's own fsync makes the rename
  // survive a power loss. A file system that cannot sync a folder (EINVAL) has nothing
  // more to do.
  bool SyncFolder(const char* path) override {
    const std::string folder = FolderOf(path);
    const int fd = Retried([&] {
      return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (fd < 0) return false;
    const bool synced = Retried([&] { return ::fsync(fd); }) == 0 || errno == EINVAL;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return synced;
  }

  // As many as the open-file limit leaves room for, the soft limit raised towards the hard
  // one; asked once.
  std::size_t MostWaiting() override {
    static const std::size_t most = [] {
      struct rlimit limit {};
      if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::size_t{1};
      const rlim_t wanted = kMostWaiting + kSpareDescriptors;
      if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted &&
          limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
      }
      if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= 2 * kSpareDescriptors)
        return std::size_t{1};
      const rlim_t room =
          limit.rlim_cur == RLIM_INFINITY ? wanted : limit.rlim_cur - kSpareDescriptors;
      return static_cast<std::size_t>(std::min<rlim_t>(room, kMostWaiting));
    }();
    return most;
  }

  bool ReplacementRefused() override {
    return errno == EACCES || errno == EPERM || errno == EBUSY;
  }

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

  std::string LastError() override {
    return std::strerror(errno);
  }

 private:
  // A replacement file open now: its name (empty while unnamed), and whether a file was
  // there to replace when it was made.
  struct Replacement {
    std::string name;
    bool replacing = false;
  };
  std::map<int, Replacement> open_;
  // The last path Resolve ended at, with its status.
  struct Resolved {
    std::string path;
    struct stat info;
  };
  std::optional<Resolved> resolved_;
};

}  // namespace

OsPaths& SystemPaths() {
  static PosixPaths paths;
  return paths;
}

void PrepareOutputProcess() {
  // A reader that went away and the file-size limit fail the write with their reason
  // (EPIPE, EFBIG) instead of ending the program with a replacement half made.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  // A closed standard stream gets /dev/null opened the other way round: reads or writes
  // on it fail as on a closed one, and no file of the run can take its number.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

}  // namespace fx::platform
