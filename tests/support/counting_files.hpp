// The system's own file calls behind the test seam, for tests that need real files.
#pragma once

#include "platform/os_file.hpp"
#include "support/file_faults.hpp"

namespace fx::test {

// Passes every call to the system's file calls, as FileFaults plans and records it.
class CountingFiles final : public platform::OsFiles, public FileFaults {
 public:
  platform::OsHandle CreateForWrite(const char* path) override;
  platform::OsHandle OpenForRead(const char* path) override;
  std::int64_t Size(platform::OsHandle handle) override;
  std::int32_t Read(platform::OsHandle handle, void* bytes, std::int32_t count) override;
  std::int32_t Write(platform::OsHandle handle, const void* bytes, std::int32_t count) override;
  bool Close(platform::OsHandle handle) override;

 private:
  platform::OsFiles& system_ = platform::SystemFiles();
};

}  // namespace fx::test
