// The program's entry: no arguments, no window of its own; everything goes
// through the system's dialogs.
#include <cstdio>
#include <string>

#include "conversion/run.hpp"
#include "platform/dialogs.hpp"
#include "platform/os_file.hpp"
#include "platform/process.hpp"

int main() {
  fx::platform::StartProcess();
  {
    std::string why;
    auto dialogs = fx::platform::OpenSystemDialogs(why);
    if (!dialogs) {
      std::fprintf(stderr, "fx2asm: %s\n", why.c_str());
      fx::platform::EndProcess(1);
    }
    fx::conversion::RunConversion(*dialogs, fx::platform::SystemFiles());
  }
  fx::platform::EndProcess(0);
}
