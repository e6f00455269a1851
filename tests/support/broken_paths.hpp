// The system's path calls behind a test seam that makes one kind of call fail.
#pragma once

#include <string>

#include "platform/os_path.hpp"

namespace fx::test {

// Passes every call to the system's path calls except the one kind chosen to fail, which
// fails as the system would: nothing made, or the replacement removed.
class BrokenPaths final : public platform::OsPaths {
 public:
  // The kind of call that fails.
  enum class Fault { kNone, kCreate, kSync, kReplace };
  // The reason LastError gives for a planned failure.
  static constexpr const char* kReason = "planned fault";

  explicit BrokenPaths(Fault fault) : fault_(fault) {}
  platform::PathKind Kind(const char* path) override { return Passed(system_.Kind(path)); }
  std::optional<platform::FileIdentity> Identity(const char* path) override {
    return Passed(system_.Identity(path));
  }
  std::optional<platform::FileIdentity> HandleIdentity(platform::OsHandle handle) override {
    return Passed(system_.HandleIdentity(handle));
  }
  std::optional<platform::WriteTarget> Resolve(const char* path) override {
    return Passed(system_.Resolve(path));
  }
  bool MayWrite(const char* path) override { return Passed(system_.MayWrite(path)); }
  platform::OsHandle CreateReplacement(const char* target) override {
    ++created_;
    if (fault_ == Fault::kCreate) return Planned(platform::kNoHandle);
    return Passed(system_.CreateReplacement(target));
  }
  bool Sync(platform::OsHandle handle) override {
    return fault_ == Fault::kSync ? Planned(false) : Passed(system_.Sync(handle));
  }
  bool Publish(platform::OsHandle handle, const char* target) override {
    if (fault_ != Fault::kReplace) return Passed(system_.Publish(handle, target));
    system_.Discard(handle);
    return Planned(false);
  }
  void Discard(platform::OsHandle handle) override { system_.Discard(handle); }
  bool SyncFolder(const char* path) override { return Passed(system_.SyncFolder(path)); }
  platform::OsHandle CreateScratch() override { return system_.CreateScratch(); }
  bool Rewind(platform::OsHandle handle) override { return system_.Rewind(handle); }
  bool ReplacementRefused() override { return !planned_ && system_.ReplacementRefused(); }
  platform::OsHandle Standard(platform::StandardStream stream) override {
    return system_.Standard(stream);
  }
  std::string LastError() override { return planned_ ? kReason : system_.LastError(); }
  // CreateReplacement calls so far.
  int created() const { return created_; }

 private:
  template <typename T>
  T Planned(T result) {
    planned_ = true;
    return result;
  }
  template <typename T>
  T Passed(T result) {
    planned_ = false;
    return result;
  }

  platform::OsPaths& system_ = platform::SystemPaths();
  Fault fault_;
  int created_ = 0;
  bool planned_ = false;
};

}  // namespace fx::test
