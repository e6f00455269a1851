// The command-line converter's entry: the system's file calls and the command line.
#include <string>
#include <vector>

#include "cli/driver.hpp"
#include "cli/options.hpp"
#include "platform/os_file.hpp"
#include "platform/os_path.hpp"
#include "platform/process.hpp"

namespace {

// Runs the converter on the arguments, UTF-8 text on every system.
[[noreturn]] void Run(const std::vector<std::string>& arguments) {
  fx::platform::PrepareOutputProcess();
  int status;
  {
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    const fx::cli::CommandLine commandLine =
        fx::cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    status = fx::cli::RunCommandLine(commandLine, fx::platform::SystemFiles(),
                                     fx::platform::SystemPaths());
  }
  fx::platform::EndProcess(status);
}

}  // namespace

#ifdef _WIN32
#include "platform/windows/utf16.hpp"

// Windows gives the command line as UTF-16 (-municode); every name inside is UTF-8, and
// the backends convert it back at each system call.
int wmain(int argc, wchar_t** argv) {
  fx::platform::StartProcess();
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(fx::platform::Utf8(argv[i]));
  Run(arguments);
}
#else
int main(int argc, char** argv) {
  fx::platform::StartProcess();
  Run(std::vector<std::string>(argv, argv + argc));
}
#endif
