// The file-system calls of the command-line converter beyond reading and writing: what a
// path names, new files beside a destination, replacing a file by renaming, and the
// standard streams. One implementation file per platform; tests use a fake.
#pragma once

#include <cstdint>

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

// The calls behind output files that are written whole or not at all.
class OsPaths {
 public:
  virtual ~OsPaths() = default;
  // What `path` names.
  virtual PathKind Kind(const char* path) = 0;
  // Creates `path` for writing only if nothing is there; kNoHandle on failure (also when
  // the name is taken). The handle's reads, writes and close go through OsFiles.
  virtual OsHandle CreateNew(const char* path) = 0;
  // Makes the file's written bytes reach the disk; false on failure.
  virtual bool Sync(OsHandle handle) = 0;
  // Renames `from` to `to`, replacing a file there in one step; false on failure.
  virtual bool Replace(const char* from, const char* to) = 0;
  // Deletes the file; false on failure.
  virtual bool Remove(const char* path) = 0;
  // The handle of a standard stream, in binary mode; never to be closed.
  virtual OsHandle Standard(StandardStream stream) = 0;
  // A number that no other running process has, for names of temporary files.
  virtual std::uint32_t ProcessId() = 0;
};

// The platform's own calls.
OsPaths& SystemPaths();

}  // namespace fx::platform
