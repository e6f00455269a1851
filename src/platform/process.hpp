// Process start-up and end: the run's private heap and the exit.
#pragma once

namespace fx::platform {

// Sets up what the process needs before the run (the private heap on Windows).
void StartProcess();
// Releases what StartProcess set up and ends the process with `code`.
[[noreturn]] void EndProcess(int code);

}  // namespace fx::platform
