#include "support/memory_files.hpp"

namespace fx::test {

std::string MemoryFiles::Get(const std::string& path) const {
  const std::string* bytes = files_.Find(path);
  return bytes != nullptr ? *bytes : std::string();
}

bool MemoryFiles::Remove(const std::string& path) {
  if (!Has(path)) return false;
  files_.Remove(path);
  return true;
}

std::map<std::string, std::string> MemoryFiles::all() const {
  std::map<std::string, std::string> files;
  for (const std::string& path : files_.Paths()) files[path] = *files_.Find(path);
  return files;
}

platform::OsHandle MemoryFiles::CreateForWrite(const char* path) {
  const std::string name = path != nullptr ? path : "";
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos) files_.MakeFolder(name.substr(0, slash));
  const platform::OsHandle handle = files_.CreateForWrite(path);
  CountOpen(handle);
  return handle;
}

platform::OsHandle MemoryFiles::OpenForAppend(const char* path) {
  const platform::OsHandle handle = files_.OpenForAppend(path);
  CountOpen(handle);
  return handle;
}

platform::OsHandle MemoryFiles::OpenForRead(const char* path) {
  const platform::OsHandle handle = files_.OpenForRead(path);
  CountOpen(handle);
  return handle;
}

std::int64_t MemoryFiles::Size(platform::OsHandle handle) {
  const std::int64_t size = files_.Size(handle);
  return size < 0 ? size : PlannedSize().value_or(size);
}

std::int32_t MemoryFiles::Read(platform::OsHandle handle, void* bytes, std::int32_t count) {
  const std::int32_t planned = PlannedRead(count);
  return planned == kFails ? -1 : files_.Read(handle, bytes, planned);
}

std::int32_t MemoryFiles::Write(platform::OsHandle handle, const void* bytes, std::int32_t count) {
  const std::int32_t planned = PlannedWrite(count);
  // A write cut to nothing fails, as a full disk's does.
  if (planned == kFails || (planned == 0 && count > 0)) return -1;
  return files_.Write(handle, bytes, planned);
}

bool MemoryFiles::Close(platform::OsHandle handle) {
  return PlannedClose(files_.Close(handle));
}

}  // namespace fx::test
