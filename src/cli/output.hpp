// Output files that are written whole or not at all.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "asm/emit.hpp"
#include "platform/os_file.hpp"
#include "platform/os_path.hpp"

namespace fx::cli {

// Writes every byte; false when the system refuses a write or writes short.
bool WriteAll(platform::OsFiles& files, platform::OsHandle handle, std::string_view bytes);

// Writes `bytes` to `destination` ("-": standard output). A link is followed to the end
// of its chain and stays. A regular file, or a name with nothing there, is written to a
// new file that takes its place only when all of it was written and made durable, with
// the mode of the file it replaces; a file the user could not write is refused; on any
// failure the destination keeps what it held and nothing is left beside it. A name that
// stands for an open descriptor (/dev/stdout, /dev/fd/N) is written to that descriptor,
// anything else (a device, a pipe) straight. An empty text when it worked, else why not,
// with the system's reason.
std::string WriteOutput(platform::OsFiles& files, platform::OsPaths& paths,
                        const std::string& destination, std::string_view bytes);

// WriteOutput for the bytes that `produce` puts into its sink, which go out through a
// 64 KiB buffer as they come, so that the output is never held whole. When `produce` gives
// false the output is abandoned, with no error of its own: a replacement is discarded and
// the destination keeps what it held; a stream (standard output, a pipe, a device) gets
// no more bytes, so it keeps what had already gone out.
std::string WriteOutputStream(platform::OsFiles& files, platform::OsPaths& paths,
                              const std::string& destination,
                              const std::function<bool(assembly::Sink&)>& produce);

}  // namespace fx::cli
