#include "support/memory_files.hpp"

#include <algorithm>
#include <cstring>

namespace fx::test {

std::string MemoryFiles::Get(const std::string& path) const {
  const auto found = files_.find(path);
  return found != files_.end() ? found->second : std::string();
}

bool MemoryFiles::Rename(const std::string& from, const std::string& to) {
  const auto found = files_.find(from);
  if (found == files_.end()) return false;
  std::string bytes = std::move(found->second);
  files_.erase(found);
  files_[to] = std::move(bytes);
  // Handles keep writing to the file under its new name.
  for (auto& [handle, open] : handles_) {
    if (open.path == from) open.path = to;
  }
  return true;
}

MemoryFiles::Open* MemoryFiles::Find(platform::OsHandle handle) {
  const auto found = handles_.find(handle);
  return found != handles_.end() ? &found->second : nullptr;
}

platform::OsHandle MemoryFiles::Add(const char* path, bool writable) {
  const platform::OsHandle handle = nextHandle_++;
  handles_[handle] = Open{path, 0, writable};
  CountOpen(handle);
  return handle;
}

platform::OsHandle MemoryFiles::CreateForWrite(const char* path) {
  if (path == nullptr || *path == '\0') return platform::kNoHandle;
  files_[path].clear();
  return Add(path, true);
}

platform::OsHandle MemoryFiles::OpenForRead(const char* path) {
  if (path == nullptr || files_.count(path) == 0) return platform::kNoHandle;
  return Add(path, false);
}

std::int64_t MemoryFiles::Size(platform::OsHandle handle) {
  const Open* open = Find(handle);
  if (open == nullptr) return -1;
  return PlannedSize().value_or(static_cast<std::int64_t>(files_[open->path].size()));
}

std::int32_t MemoryFiles::Read(platform::OsHandle handle, void* bytes, std::int32_t count) {
  const std::int32_t planned = PlannedRead(count);
  Open* open = Find(handle);
  if (open == nullptr || planned < 0) return -1;
  const std::string& data = files_[open->path];
  const std::size_t left = data.size() - std::min(open->position, data.size());
  const std::size_t got = std::min(left, static_cast<std::size_t>(planned));
  std::memcpy(bytes, data.data() + open->position, got);
  open->position += got;
  return static_cast<std::int32_t>(got);
}

std::int32_t MemoryFiles::Write(platform::OsHandle handle, const void* bytes, std::int32_t count) {
  const std::int32_t planned = PlannedWrite(count);
  Open* open = Find(handle);
  if (open == nullptr || !open->writable || planned < 0) return -1;
  if (planned == 0 && count > 0) return -1;
  files_[open->path].append(static_cast<const char*>(bytes), static_cast<std::size_t>(planned));
  return planned;
}

bool MemoryFiles::Close(platform::OsHandle handle) {
  const bool known = handles_.erase(handle) != 0;
  return PlannedClose(known);
}

}  // namespace fx::test
