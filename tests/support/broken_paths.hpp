// The system's path calls behind a test seam that makes one kind of call fail.
#pragma once

#include <cstdint>

#include "platform/os_path.hpp"

namespace fx::test {

// Passes every call to the system's path calls except the one kind chosen to fail;
// temporary names come from a fixed process number.
class BrokenPaths final : public platform::OsPaths {
 public:
  // The kind of call that fails.
  enum class Fault { kNone, kCreate, kSync, kReplace };
  // The fixed process number.
  static constexpr std::uint32_t kProcessId = 7;

  explicit BrokenPaths(Fault fault) : fault_(fault) {}
  platform::PathKind Kind(const char* path) override { return system_.Kind(path); }
  platform::OsHandle CreateNew(const char* path) override {
    ++created_;
    return fault_ == Fault::kCreate ? platform::kNoHandle : system_.CreateNew(path);
  }
  bool Sync(platform::OsHandle handle) override {
    return fault_ != Fault::kSync && system_.Sync(handle);
  }
  bool Replace(const char* from, const char* to) override {
    return fault_ != Fault::kReplace && system_.Replace(from, to);
  }
  bool Remove(const char* path) override { return system_.Remove(path); }
  platform::OsHandle Standard(platform::StandardStream stream) override {
    return system_.Standard(stream);
  }
  std::uint32_t ProcessId() override { return kProcessId; }
  // CreateNew calls so far.
  int created() const { return created_; }

 private:
  platform::OsPaths& system_ = platform::SystemPaths();
  Fault fault_;
  int created_ = 0;
};

}  // namespace fx::test
