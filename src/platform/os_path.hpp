// The file-system calls of the command-line converter beyond reading and writing: what a
// path names, which file it is, files that take a destination's place whole, and the
// standard streams. One implementation file per platform; tests use a fake.
#pragma once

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

// Which file a path names, links followed: equal identities are one file, whatever the
// spellings. A path with nothing there is named by its folder and its final name as the
// system compares names.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  // Empty for a file that exists.
  std::string name;
  bool operator==(const FileIdentity&) const = default;
};

// Where bytes written to a path end up.
struct WriteTarget {
  // The path at the end of the path's chain of links (the path itself when it is none).
  std::string path;
  // The open descriptor that a name such as /dev/stdout stands for, else kNoHandle.
  OsHandle stream = kNoHandle;
};

// The calls behind output files that are written whole or not at all. A call that fails
// leaves its reason for LastError.
class OsPaths {
 public:
  virtual ~OsPaths() = default;
  // What `path` names.
  virtual PathKind Kind(const char* path) = 0;
  // Which file `path` names; none when neither it nor its folder can be found.
  virtual std::optional<FileIdentity> Identity(const char* path) = 0;
  // Where writing to `path` goes.
  virtual WriteTarget Resolve(const char* path) = 0;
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
  // Closes the replacement and gives it the name `target` in one step, replacing the
  // file there; false on failure, when the replacement is gone and `target` untouched.
  virtual bool Publish(OsHandle handle, const char* target) = 0;
  // Closes the replacement and removes it.
  virtual void Discard(OsHandle handle) = 0;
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
