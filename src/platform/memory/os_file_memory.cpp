#include <algorithm>
#include <cstring>

#include "platform/memory/memory_files.hpp"

namespace fx::platform::memory {
namespace {

constexpr OsHandle kInput = 0;
constexpr OsHandle kOutput = 1;
constexpr OsHandle kError = 2;
constexpr const char* kNoSuchFile = "No such file or directory";
constexpr const char* kBadHandle = "Bad file descriptor";
constexpr const char* kIsFolder = "Is a directory";

}  // namespace

const std::string* MemoryFiles::Find(const std::string& path) const {
  const auto found = files_.find(path);
  return found != files_.end() ? &found->second : nullptr;
}

bool MemoryFiles::Rename(const std::string& from, const std::string& to) {
  const auto found = files_.find(from);
  if (found == files_.end()) return false;
  if (from == to) return true;
  std::string bytes = std::move(found->second);
  files_.erase(found);
  files_[to] = std::move(bytes);
  return true;
}

std::vector<std::string> MemoryFiles::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : files_) paths.push_back(path);
  return paths;
}

const std::string& MemoryFiles::Written(StandardStream stream) const {
  return stream == StandardStream::kError ? error_ : output_;
}

void MemoryFiles::Clear() {
  files_.clear();
  folders_.clear();
  handles_.clear();
  unnamed_.clear();
  output_.clear();
  error_.clear();
  lastError_.clear();
}

void MemoryFiles::ClearStreams() {
  output_.clear();
  error_.clear();
}

std::string* MemoryFiles::Bytes(OsHandle handle, Open** open) {
  *open = nullptr;
  if (handle == kOutput) return &output_;
  if (handle == kError) return &error_;
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return nullptr;
  *open = &found->second;
  if (found->second.unnamed) return &unnamed_[handle];
  const auto file = files_.find(found->second.path);
  return file != files_.end() ? &file->second : nullptr;
}

OsHandle MemoryFiles::Add(const char* path, bool writable) {
  const OsHandle handle = nextHandle_++;
  handles_[handle] = Open{path, 0, writable};
  return handle;
}

OsHandle MemoryFiles::CreateUnnamed() {
  const OsHandle handle = Add("", true);
  handles_[handle].unnamed = true;
  unnamed_[handle].clear();
  return handle;
}

bool MemoryFiles::Rewind(OsHandle handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end() || !found->second.unnamed) {
    lastError_ = kBadHandle;
    return false;
  }
  found->second.position = 0;
  return true;
}

OsHandle MemoryFiles::CreateForWrite(const char* path) {
  const std::string name = path != nullptr ? path : "";
  const std::size_t slash = name.rfind('/');
  if (name.empty() || name.back() == '/' ||
      (slash != std::string::npos && folders_.count(name.substr(0, slash)) == 0)) {
    lastError_ = kNoSuchFile;
    return kNoHandle;
  }
  files_[path].clear();
  return Add(path, true);
}

OsHandle MemoryFiles::OpenForRead(const char* path) {
  if (path != nullptr && IsFolder(path)) return Add(path, false);
  if (path == nullptr || files_.count(path) == 0) {
    lastError_ = kNoSuchFile;
    return kNoHandle;
  }
  return Add(path, false);
}

OsHandle MemoryFiles::OpenForAppend(const char* path) {
  if (path == nullptr || files_.count(path) == 0) {
    lastError_ = kNoSuchFile;
    return kNoHandle;
  }
  return Add(path, true);
}

std::int64_t MemoryFiles::Size(OsHandle handle) {
  Open* open;
  const std::string* bytes = Bytes(handle, &open);
  if (bytes == nullptr || open == nullptr) {
    lastError_ = kBadHandle;
    return -1;
  }
  return static_cast<std::int64_t>(bytes->size());
}

std::int32_t MemoryFiles::Read(OsHandle handle, void* bytes, std::int32_t count) {
  if (handle == kInput && count >= 0) return 0;
  Open* open;
  const std::string* data = Bytes(handle, &open);
  if (data == nullptr || open == nullptr || count < 0) {
    lastError_ = open != nullptr && IsFolder(open->path) ? kIsFolder : kBadHandle;
    return -1;
  }
  const std::size_t left = data->size() - std::min(open->position, data->size());
  const std::size_t got = std::min(left, static_cast<std::size_t>(count));
  if (got > 0) std::memcpy(bytes, data->data() + open->position, got);
  open->position += got;
  return static_cast<std::int32_t>(got);
}

std::int32_t MemoryFiles::Write(OsHandle handle, const void* bytes, std::int32_t count) {
  Open* open;
  std::string* data = Bytes(handle, &open);
  if (data == nullptr || (open != nullptr && !open->writable) || count < 0) {
    lastError_ = kBadHandle;
    return -1;
  }
  data->append(static_cast<const char*>(bytes), static_cast<std::size_t>(count));
  return count;
}

bool MemoryFiles::Close(OsHandle handle) {
  unnamed_.erase(handle);
  if (handles_.erase(handle) != 0) return true;
  lastError_ = kBadHandle;
  return false;
}

}  // namespace fx::platform::memory
