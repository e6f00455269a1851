#include "support/memory_paths.hpp"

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

platform::OsHandle MemoryPaths::CreateNew(const char* path) {
  if (++creates_ == createFault_ || files_.Has(path) || others_.count(path) != 0)
    return platform::kNoHandle;
  const platform::OsHandle handle = files_.CreateForWrite(path);
  if (handle != platform::kNoHandle) created_.insert(path);
  return handle;
}

bool MemoryPaths::Replace(const char* from, const char* to) {
  if (++replaces_ == replaceFault_ || others_.count(to) != 0) return false;
  return files_.Rename(from, to);
}

platform::OsHandle MemoryPaths::Standard(platform::StandardStream stream) {
  const auto index = static_cast<std::size_t>(stream);
  if (streams_[index] == platform::kNoHandle) {
    switch (stream) {
      case platform::StandardStream::kInput:
        streams_[index] = files_.OpenForRead(kStandardInput);
        break;
      case platform::StandardStream::kOutput:
        streams_[index] = files_.CreateForWrite(kStandardOutput);
        break;
      case platform::StandardStream::kError:
        streams_[index] = files_.CreateForWrite(kStandardError);
        break;
    }
  }
  return streams_[index];
}

}  // namespace fx::test
