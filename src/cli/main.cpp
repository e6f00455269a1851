// The command-line converter's entry: the system's file calls and the command line.
#include "cli/driver.hpp"
#include "cli/options.hpp"
#include "platform/os_file.hpp"
#include "platform/os_path.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
  fx::platform::StartProcess();
  int status;
  {
    const fx::cli::CommandLine commandLine = fx::cli::ParseCommandLine(argc, argv);
    status = fx::cli::RunCommandLine(commandLine, fx::platform::SystemFiles(),
                                     fx::platform::SystemPaths());
  }
  fx::platform::EndProcess(status);
}
