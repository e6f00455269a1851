// What a command line's run tells: messages on standard error, one line each, and the exit
// status, picked here alone from the failures told.
#pragma once

#include <string>

#include "conversion/engine.hpp"
#include "platform/os_file.hpp"
#include "platform/os_path.hpp"

namespace fx::cli {

// Exit statuses.
inline constexpr int kExitClean = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Messages as "fx2asm-cli: WHERE: KIND: MESSAGE" on standard error (once it fails, none),
// and the failures they tell.
class Report final : public conversion::WarningSink {
 public:
  Report(platform::OsFiles& files, platform::OsPaths& paths);

  // A line of `kind` ("error", "warning"), without WHERE when it is empty.
  void Say(const std::string& where, const char* kind, const std::string& message);
  // A warning, said as an error when `asError`.
  void Warn(const std::string& where, bool asError, const std::string& message) override;
  // Says a failure of `kind`; with no message, counts it alone (a run that must stay silent).
  void Fail(conversion::FailureKind kind, const std::string& where, const std::string& message);
  // Says the outcome's errors and counts its failure.
  void Tell(const conversion::Outcome& outcome);

  // kExitUsage when any failure told was a usage error, kExitFailed when any other was
  // told, else kExitClean.
  int Status() const;

 private:
  platform::OsFiles& files_;
  platform::OsHandle handle_;
  bool usage_ = false;
  bool failed_ = false;
};

}  // namespace fx::cli
