#include "support/memory_paths.hpp"

#include <filesystem>

namespace fx::test {

std::vector<std::string> MemoryPaths::LeftOver() const {
  std::vector<std::string> left;
  for (const std::string& path : created_) {
    if (files_.Has(path)) left.push_back(path);
  }
  return left;
}

platform::PathKind MemoryPaths::Kind(const char* path) {
  if (others_.count(path) != 0) return platform::PathKind::kOther;
  return files_.Has(path) ? platform::PathKind::kRegular : platform::PathKind::kMissing;
}

std::optional<platform::FileIdentity> MemoryPaths::Identity(const char* path) {
  platform::FileIdentity identity;
  identity.name = std::filesystem::path(path).lexically_normal().string();
  return identity;
}

std::optional<platform::FileIdentity> MemoryPaths::HandleIdentity(platform::OsHandle handle) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (streams_[i] == handle) return Identity(streamFiles_[i].c_str());
  }
  return std::nullopt;
}

platform::OsHandle MemoryPaths::CreateReplacement(const char* target) {
  if (++creates_ == createFault_) return platform::kNoHandle;
  const std::string name = std::string(target) + ".~" + std::to_string(creates_);
  if (files_.Has(name) || others_.count(name) != 0) return platform::kNoHandle;
  const platform::OsHandle handle = files_.CreateForWrite(name.c_str());
  if (handle == platform::kNoHandle) return handle;
  created_.insert(name);
  replacements_[handle] = name;
  return handle;
}

bool MemoryPaths::Publish(platform::OsHandle handle, const char* target) {
  const auto found = replacements_.find(handle);
  if (found == replacements_.end()) return false;
  const std::string name = found->second;
  replacements_.erase(found);
  const bool closed = files_.Close(handle);
  if (!closed || ++replaces_ == replaceFault_ || others_.count(target) != 0 ||
      !files_.Rename(name.c_str(), target)) {
    files_.Remove(name.c_str());
    return false;
  }
  return true;
}

void MemoryPaths::Discard(platform::OsHandle handle) {
  const auto found = replacements_.find(handle);
  if (found == replacements_.end()) return;
  const std::string name = found->second;
  replacements_.erase(found);
  files_.Close(handle);
  files_.Remove(name.c_str());
}

platform::OsHandle MemoryPaths::Standard(platform::StandardStream stream) {
  const auto index = static_cast<std::size_t>(stream);
  if (streams_[index] == platform::kNoHandle) {
    const char* path = streamFiles_[index].c_str();
    if (stream == platform::StandardStream::kInput) {
      streams_[index] = files_.OpenForRead(path);
    } else if (files_.Has(path)) {
      streams_[index] = files_.OpenForAppend(path);
    } else {
      streams_[index] = files_.CreateForWrite(path);
    }
  }
  return streams_[index];
}

}  // namespace fx::test
