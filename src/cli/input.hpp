// Loading an input of the command-line converter: a file, or standard input (and any
// other stream) read whole first and then loaded like a file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os_file.hpp"
#include "platform/os_path.hpp"
#include "xml/document.hpp"

namespace fx::cli {

// File calls that serve one file held in memory, under one name, for reading only.
class MemoryFile final : public platform::OsFiles {
 public:
  MemoryFile(std::string name, std::string bytes)
      : name_(std::move(name)), bytes_(std::move(bytes)) {}

  platform::OsHandle CreateForWrite(const char*) override { return platform::kNoHandle; }
  platform::OsHandle OpenForRead(const char* path) override;
  std::int64_t Size(platform::OsHandle handle) override;
  std::int32_t Read(platform::OsHandle handle, void* bytes, std::int32_t count) override;
  std::int32_t Write(platform::OsHandle, const void*, std::int32_t) override { return -1; }
  bool Close(platform::OsHandle handle) override;

 private:
  std::string name_;
  std::string bytes_;
  std::size_t at_ = 0;
  bool open_ = false;
};

// A loaded input: the document, or why there is none.
struct LoadedInput {
  // The document (whose parse may have failed), or none.
  xml::XmlDocument* document = nullptr;
  // Why there is no document.
  std::string error;
};

// The largest input: LoadDocument refuses files of 2^31 bytes or more.
inline constexpr std::size_t kLargestInput = 0x7FFFFFFF;

// Loads `path` ("-" for standard input). A regular file is loaded through `files`; standard
// input and other streams are read whole through `files`, at most `largest` bytes, and
// loaded from memory. Failures carry the system's reason.
LoadedInput LoadInput(const std::string& path, platform::OsFiles& files, platform::OsPaths& paths,
                      std::size_t largest = kLargestInput);

}  // namespace fx::cli
