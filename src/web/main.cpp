// The converter's entry in a web page: the command line run over files in memory. The
// page's script puts the chosen file in, runs a command line and takes the outputs and
// the standard streams' text out; nothing here reaches a system.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "cli/driver.hpp"
#include "cli/options.hpp"
#include "platform/memory/memory_files.hpp"

namespace {

fx::platform::memory::MemoryFiles& Files() {
  static fx::platform::memory::MemoryFiles files;
  return files;
}

// The text a call hands back, kept until the next call.
std::string& Answer() {
  static std::string answer;
  return answer;
}

// The bytes of the file being put, until fx_web_keep stores them.
std::string& Incoming() {
  static std::string incoming;
  return incoming;
}

}  // namespace

extern "C" {

// Removes every file and empties the streams. The folder "." stays, for the outputs of
// an input named ./NAME (a name that would read as an option).
void fx_web_clear() {
  Files().Clear();
  Files().MakeFolder(".");
}

// Makes `path` a folder: what the command line meets when the chosen input is one.
void fx_web_folder(const char* path) {
  Files().MakeFolder(path);
}

// Room for a file of `size` bytes, which the caller fills in place and then stores with
// fx_web_keep, so that a large input is held once; null when memory is short.
char* fx_web_room(std::uint32_t size) {
  try {
    Incoming().assign(size, '\0');
  } catch (const std::bad_alloc&) {
    Incoming() = {};
    return nullptr;
  }
  return Incoming().data();
}

// Stores the bytes fx_web_room made room for as the file `path`.
void fx_web_keep(const char* path) {
  Files().Put(path, std::move(Incoming()));
  Incoming() = {};
}

// Removes the file `path`.
void fx_web_remove(const char* path) {
  Files().Remove(path);
}

// Runs fx2asm-cli with `argc` arguments (the program's name first) over the files
// stored; its exit status. The standard streams hold this run's text alone.
int fx_web_run(int argc, const char* const* argv) {
  Files().ClearStreams();
  fx::platform::memory::MemoryPaths paths(Files());
  const fx::cli::CommandLine commandLine = fx::cli::ParseCommandLine(argc, argv);
  return fx::cli::RunCommandLine(commandLine, Files(), paths);
}

// The usage error of the command line of `argc` arguments (the program's name first), or
// an empty text when it has none; nothing runs. The page asks it of its fields' values, so
// that a field shows where it applies by the command line's own rules.
const char* fx_web_usage(int argc, const char* const* argv) {
  const fx::cli::CommandLine commandLine = fx::cli::ParseCommandLine(argc, argv);
  Answer() = commandLine.action == fx::cli::Action::kUsageError ? commandLine.text : "";
  return Answer().c_str();
}

// Every file's path, each ended by a NUL (a name may hold any other character; its
// count of bytes in *size).
const char* fx_web_paths(std::uint32_t* size) {
  Answer().clear();
  for (const std::string& path : Files().Paths()) Answer() += path + '\0';
  *size = static_cast<std::uint32_t>(Answer().size());
  return Answer().data();
}

// The bytes of the file `path` (their count in *size), or null when there is none.
const char* fx_web_file(const char* path, std::uint32_t* size) {
  const std::string* bytes = Files().Find(path);
  *size = bytes != nullptr ? static_cast<std::uint32_t>(bytes->size()) : 0;
  return bytes != nullptr ? bytes->data() : nullptr;
}

// What the run wrote to standard output (1) or standard error (2).
const char* fx_web_stream(int stream, std::uint32_t* size) {
  const std::string& text = Files().Written(stream == 2 ? fx::platform::StandardStream::kError
                                                        : fx::platform::StandardStream::kOutput);
  *size = static_cast<std::uint32_t>(text.size());
  return text.data();
}

}  // extern "C"
