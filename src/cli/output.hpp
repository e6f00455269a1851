// Output files that are written whole or not at all.
#pragma once

#include <string>
#include <string_view>

#include "platform/os_file.hpp"
#include "platform/os_path.hpp"

namespace fx::cli {

// Writes every byte; false when the system refuses a write or writes short.
bool WriteAll(platform::OsFiles& files, platform::OsHandle handle, std::string_view bytes);

// Writes `bytes` to `destination` ("-": standard output). A regular file, or a name with
// nothing there, is written to a new file beside it, made durable, and renamed over the
// destination only when all of it was written; on any failure the new file is removed
// and the destination keeps what it held. Anything else (a device, a pipe) is written
// straight. An empty text when it worked, else why not.
std::string WriteOutput(platform::OsFiles& files, platform::OsPaths& paths,
                        const std::string& destination, std::string_view bytes);

}  // namespace fx::cli
