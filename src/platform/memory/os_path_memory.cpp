#include <string>

#include "platform/memory/memory_files.hpp"

namespace fx::platform::memory {

PathKind MemoryPaths::Kind(const char* path) {
  if (files_.Find(path) != nullptr) return PathKind::kRegular;
  // A folder's "." is the folder, as on a disk; a file's is nothing.
  std::string folder(path);
  while (folder.size() > 2 && folder.ends_with("/.")) folder.resize(folder.size() - 2);
  if (files_.IsFolder(folder)) return PathKind::kOther;
  lastError_ = "No such file or directory";
  return PathKind::kMissing;
}

// Files have no numbers here: a file is known by its one path.
std::optional<FileIdentity> MemoryPaths::Identity(const char* path) {
  return FileIdentity{0, 0, path};
}

std::optional<FileIdentity> MemoryPaths::HandleIdentity(OsHandle handle) {
  FileIdentity identity{0, 0, "<" + std::to_string(handle) + ">"};
  identity.regular = false;
  return identity;
}

OsHandle MemoryPaths::CreateReplacement(const char* target) {
  const std::string name = std::string(target) + ".fx2asm-" + std::to_string(nextReplacement_++);
  const OsHandle handle = files_.CreateForWrite(name.c_str());
  if (handle == kNoHandle) {
    lastError_ = files_.LastError();
    return kNoHandle;
  }
  replacements_[handle] = name;
  return handle;
}

bool MemoryPaths::Publish(OsHandle handle, const char* target) {
  const auto found = replacements_.find(handle);
  if (found == replacements_.end()) {
    lastError_ = "Bad file descriptor";
    return false;
  }
  files_.Close(handle);
  files_.Rename(found->second, target);
  replacements_.erase(found);
  return true;
}

void MemoryPaths::Discard(OsHandle handle) {
  const auto found = replacements_.find(handle);
  if (found == replacements_.end()) return;
  files_.Close(handle);
  files_.Remove(found->second);
  replacements_.erase(found);
}

OsHandle MemoryPaths::Standard(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return 0;
    case StandardStream::kOutput:
      return 1;
    case StandardStream::kError:
      return 2;
  }
  return kNoHandle;
}

}  // namespace fx::platform::memory
