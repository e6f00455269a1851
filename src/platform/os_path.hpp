// The file-system calls of the command-line converter beyond reading and writing: what a
// path names, which file it is, files that take a destination's place whole, and the
// standard streams. One implementation file per platform; tests use a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/os_file.hpp"

namespace fx::platform {

// What a path names.
enum class PathKind {
  // Nothing, or nothing the process may look at.
  kMissing,
  // A regular file (a link to one counts as the file).
  kRegular,
  // Anything else: a folder, a device, a pipe.
  kOther
};

// The standard streams.
enum class StandardStream { kInput, kOutput, kError };

// Which file a path or an open handle names, links followed: equal identities are one
// file, whatever the spellings. A path with nothing there is named by its folder and its
// final name as the system compares names. A name of an open descriptor (/dev/stdout,
// /dev/fd/N) is the file open there, as the descriptor itself tells.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  // Empty for a file that exists.
  std::string name;
  // False for what is no regular file (a device, a pipe, a terminal, a folder): writing to
  // it overwrites no file, so two names of it are no clash.
  bool regular = true;
  bool operator==(const FileIdentity&) const = default;
};

// Where bytes written to a path end up.
struct WriteTarget {
  // The path at the end of the path's chain of links (the path itself when it is none).
  std::string path;
  // The open descriptor that a name such as /dev/stdout stands for, else kNoHandle.
  OsHandle stream = kNoHandle;
  // What `path` names, where the backend learnt it on the way (else the caller asks Kind).
  std::optional<PathKind> kind;
};

// The calls behind output files that are written whole or not at all. A call that fails
// leaves its reason for LastError.
class OsPaths {
 public:
  virtual ~OsPaths() = default;
  // What `path` names.
  virtual PathKind Kind(const char* path) = 0;
  // True when `path` names a folder, its links followed. The fallback asks what the
  // folder's own entry "." names, which only a folder has.
  virtual bool IsFolder(const char* path) {
    std::string self(path);
    self += !self.empty() && self.back() == '/' ? "." : "/.";
    return Kind(self.c_str()) == PathKind::kOther;
  }
  // Which file `path` names; none when neither it nor its folder can be found.
  virtual std::optional<FileIdentity> Identity(const char* path) = 0;
  // Which file the open `handle` is; none when the system cannot tell.
  virtual std::optional<FileIdentity> HandleIdentity(OsHandle handle) = 0;
  // Where writing to `path` goes, its links followed as the system follows them when it
  // opens the path: none, with the system's reason, for a loop or a chain of more than 40
  // links, or a link that the system refuses to follow (another user's link in a sticky
  // folder that anyone may write).
  virtual std::optional<WriteTarget> Resolve(const char* path) = 0;
  // False when the existing file `path` is one the user could not write (a read-only
  // file, as shell redirection would find it).
  virtual bool MayWrite(const char* path) = 0;
  // A new file to take the place of `target` (a file or a free name): unnamed until
  // Publish where the system allows, else under a short unique name beside it; it has the
  // mode of an existing target, and its owner and group where the process may set them.
  // kNoHandle on failure. Writes go through OsFiles; Publish or Discard ends it.
  virtual OsHandle CreateReplacement(const char* target) = 0;
  // Makes the file's written bytes reach the disk; false on failure.
  virtual bool Sync(OsHandle handle) = 0;
  // Starts writing the file's bytes to the disk without waiting, so that the Sync of many
  // files waits for writes already under way together; a hint, nothing when the system has
  // no such call.
  virtual void StartSync(OsHandle) {}
  // Closes the replacement and gives it the name `target` in one step, replacing the
  // file there; false on failure, when the replacement is gone and `target` untouched.
  virtual bool Publish(OsHandle handle, const char* target) = 0;
  // Closes the replacement and removes it.
  virtual void Discard(OsHandle handle) = 0;
  // Makes the new name of the file `path` durable (its folder synced) where the system
  // allows; false on failure.
  virtual bool SyncFolder(const char* path) = 0;
  // An unnamed file in the temporary folder (TMPDIR, else the system's), read and written
  // through OsFiles and gone when OsFiles::Close closes it: the body of an output kept
  // while what goes before it is gathered. kNoHandle on failure, or where there is none.
  virtual OsHandle CreateScratch() { return kNoHandle; }
  // The folder CreateScratch makes its files in, as messages name it; empty where unknown.
  virtual std::string ScratchFolder() { return {}; }
  // Makes the next read of a CreateScratch file start at its first byte; false on failure.
  virtual bool Rewind(OsHandle /*handle*/) { return false; }
  // How many replacements may wait open, written, before their Sync and Publish: outputs
  // of one run are made durable together, a folder synced once for all of them. 1 makes
  // each output durable before the next is made.
  virtual std::size_t MostWaiting() { return 1; }
  // True when the last failed call was refused because a file cannot be replaced by
  // another where it is (a folder the user may not write, another user's file in a sticky
  // folder, a file mounted on its own), though the file itself might be written in place.
  virtual bool ReplacementRefused() { return false; }
  // The handle of a standard stream, in binary mode; never to be closed.
  virtual OsHandle Standard(StandardStream stream) = 0;
  // The system's words for why the last failed call failed, asked right after it.
  virtual std::string LastError() = 0;
};

// The platform's own calls.
OsPaths& SystemPaths();

// Readies the process for writing outputs: a reader that goes away fails the write
// instead of ending the program, and a closed standard stream stays unusable, so that no
// file the run opens takes its place.
void PrepareOutputProcess();

}  // namespace fx::platform
