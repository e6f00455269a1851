#include "support/counting_files.hpp"

namespace fx::test {

platform::OsHandle CountingFiles::CreateForWrite(const char* path) {
  const platform::OsHandle handle = system_.CreateForWrite(path);
  CountOpen(handle);
  return handle;
}

platform::OsHandle CountingFiles::OpenForRead(const char* path) {
  const platform::OsHandle handle = system_.OpenForRead(path);
  CountOpen(handle);
  return handle;
}

std::int64_t CountingFiles::Size(platform::OsHandle handle) {
  return PlannedSize().value_or(system_.Size(handle));
}

std::int32_t CountingFiles::Read(platform::OsHandle handle, void* bytes, std::int32_t count) {
  const std::int32_t planned = PlannedRead(count);
  return planned == kFails ? -1 : system_.Read(handle, bytes, planned);
}

std::int32_t CountingFiles::Write(platform::OsHandle handle, const void* bytes,
                                  std::int32_t count) {
  const std::int32_t planned = PlannedWrite(count);
  return planned == kFails ? -1 : system_.Write(handle, bytes, planned);
}

bool CountingFiles::Close(platform::OsHandle handle) {
  return PlannedClose(system_.Close(handle));
}

}  // namespace fx::test
