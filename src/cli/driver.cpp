/*
 * Carries out one parsed command line and returns its exit status. Help, version and usage errors
 * end early; a conversion first makes a plan, then runs the inputs through one engine and commits
 * at the end. Every outcome goes into a single Report, which supplies the status on each path.
 */
#include "cli/driver.hpp"

#include <string>

#include "cli/plan.hpp"
#include "cli/report.hpp"
#include "conversion/engine.hpp"
#include "conversion/sink.hpp"

namespace fx::cli {

int RunCommandLine(const CommandLine& commandLine, platform::OsFiles& files,
                   platform::OsPaths& paths) {
  Report report(files, paths);
  switch (commandLine.action) {
    case Action::kHelp:
    case Action::kVersion: {
      const platform::OsHandle out = paths.Standard(platform::StandardStream::kOutput);
      if (out == platform::kNoHandle || !conversion::WriteAll(files, out, commandLine.text))
        report.Fail(conversion::FailureKind::kOutput, "<stdout>",
                    conversion::WithReason("cannot write all of the text", files.LastError()));
      return report.Status();
    }
    case Action::kUsageError:
      report.Fail(conversion::FailureKind::kUsage, {},
                  commandLine.text + " (see " + kProgram + " --help)");
      return report.Status();
    case Action::kConvert:
      break;
  }

  const Options& options = commandLine.options;
  const Plan plan = MakePlan(options, paths);
  // Checked before the engine exists, so a refused plan converts nothing.
  if (plan.silent || !plan.refusal.empty()) {
    report.Fail(conversion::FailureKind::kUsage, {}, plan.refusal);
    return report.Status();
  }
  conversion::Engine engine(options, files, paths, report);
  if (options.playerOnly) {
    report.Tell(engine.WriteText(plan.destinations.front(), conversion::PlayerFor(options)));
  } else {
    // Inputs and destinations are paired by index, so the plan must hold a destination for each
    // input. A failed input does not stop the loop; the ones after it are still converted.
    for (std::size_t i = 0; i < options.inputs.size(); ++i)
      report.Tell(engine.Convert(options.inputs[i], plan.destinations[i]));
  }
  // Commit comes after all the output, and its own result is reported before the status is read,
  // so a failure here still reaches the exit code.
  report.Tell(engine.Commit());
  return report.Status();
}

}  // namespace fx::cli
