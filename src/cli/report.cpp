/*
 * Builds message lines for standard error and keeps two sticky failure flags, which outlive the
 * messages and from which the exit status is worked out at the end.
 */
#include "cli/report.hpp"

#include "cli/options.hpp"
#include "conversion/sink.hpp"

namespace fx::cli {

Report::Report(platform::OsFiles& files, platform::OsPaths& paths)
    : files_(files), handle_(paths.Standard(platform::StandardStream::kError)) {}

void Report::Say(const std::string& where, const char* kind, const std::string& message) {
  std::string line = std::string(kProgram) + ": ";
  if (!where.empty()) line += where + ": ";
  line += std::string(kind) + ": " + message + "\n";
  // The first failed write drops the handle, so later lines are skipped while failures still
  // count.
  if (handle_ != platform::kNoHandle && !conversion::WriteAll(files_, handle_, line))
    handle_ = platform::kNoHandle;
}

void Report::Warn(const std::string& where, bool asError, const std::string& message) {
  Say(where, asError ? "error" : "warning", message);
}

void Report::Fail(conversion::FailureKind kind, const std::string& where,
                  const std::string& message) {
  if (!message.empty()) Say(where, "error", message);
  usage_ = usage_ || kind == conversion::FailureKind::kUsage;
  failed_ = failed_ || kind != conversion::FailureKind::kNone;
}

void Report::Tell(const conversion::Outcome& outcome) {
  for (const conversion::Problem& problem : outcome.problems)
    Say(problem.where, "error", problem.message);
  // The problems were said above, so the empty message makes this call count the kind without
  // another line.
  Fail(outcome.kind, {}, {});
}

int Report::Status() const {
  // Tested first because a usage error sets both flags.
  if (usage_) return kExitUsage;
  return failed_ ? kExitFailed : kExitClean;
}

}  // namespace fx::cli
