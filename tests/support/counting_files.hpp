// The system's own file calls behind the test seam, for tests that need real files.
#pragma once

#include <string>

#include "platform/os_file.hpp"
#include "support/file_faults.hpp"

namespace fx::test {

// Passes every call to the system's file calls, as FileFaults plans and records it.
class CountingFiles final : public platform::OsFiles, public FileFaults {
 public:
  platform::OsHandle CreateForWrite(const char* path) override {
    return Counted(system_.CreateForWrite(path));
  }
  platform::OsHandle OpenForRead(const char* path) override {
    return Counted(system_.OpenForRead(path));
  }
  std::int64_t Size(platform::OsHandle handle) override {
    return PlannedSize().value_or(system_.Size(handle));
  }
  std::int32_t Read(platform::OsHandle handle, void* bytes, std::int32_t count) override {
    const std::int32_t planned = PlannedRead(count);
    return planned == kFails ? -1 : system_.Read(handle, bytes, planned);
  }
  std::int32_t Write(platform::OsHandle handle, const void* bytes, std::int32_t count) override {
    const std::int32_t planned = PlannedWrite(count);
    return planned == kFails ? -1 : system_.Write(handle, bytes, planned);
  }
  bool Close(platform::OsHandle handle) override { return PlannedClose(system_.Close(handle)); }
  std::string LastError() override { return FailedByPlan() ? kReason : system_.LastError(); }

 private:
  platform::OsHandle Counted(platform::OsHandle handle) {
    CountOpen(handle);
    return handle;
  }

  platform::OsFiles& system_ = platform::SystemFiles();
};

}  // namespace fx::test
