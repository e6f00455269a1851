// The command-line converter's run: inputs, outputs, warnings and the exit status.
#pragma once

#include "cli/options.hpp"
#include "cli/report.hpp"
#include "platform/os_file.hpp"
#include "platform/os_path.hpp"

namespace fx::cli {

// Does what the parsed command line asks: prints the help or version, reports a usage
// error, or converts every input, reporting on standard error as
// "fx2asm-cli: FILE:LINE:COLUMN: error: MESSAGE". The exit status: kExitClean when every
// input converted cleanly, kExitFailed when any input or output failed, kExitUsage for a
// usage error.
int RunCommandLine(const CommandLine& commandLine, platform::OsFiles& files,
                   platform::OsPaths& paths);

}  // namespace fx::cli
