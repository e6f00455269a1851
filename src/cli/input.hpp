// Inputs of the command-line converter: a file, read from the system as often as the
// conversion needs, or standard input (and any other stream) read whole once and then
// parsed from memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os_file.hpp"
#include "platform/os_path.hpp"
#include "xml/document.hpp"

namespace fx::cli {

// An input ready to be parsed.
struct Input {
  // As given; "-" for standard input.
  std::string path;
  // True for a stream, whose bytes are held.
  bool held = false;
  // A stream's bytes.
  std::string bytes;
  // Why the input cannot be parsed; empty when it can.
  std::string error;
};

// The largest input: the loader refuses files of 2^31 bytes or more.
inline constexpr std::size_t kLargestInput = 0x7FFFFFFF;

// Gets `path` ready ("-" for standard input). A regular file stays where it is; standard
// input and other streams are read whole through `files`, at most `largest` bytes.
// Failures carry the system's reason.
Input OpenInput(const std::string& path, platform::OsFiles& files, platform::OsPaths& paths,
                std::size_t largest = kLargestInput);

// Parses the input, handing each effect (each child element of the root element) to `visit`
// as xml::StreamFile does.
xml::LoadResult StreamInput(const Input& input, platform::OsFiles& files,
                            const xml::ElementVisitor& visit);

// True when parsing began, so that the result's error fields tell how it ended.
inline bool Parsed(const xml::LoadResult& result) {
  return result.status == xml::LoadStatus::kLoaded || result.errorCode != 0;
}

// Why an input whose parse never began could not be read, for the user.
std::string NotParsedText(const Input& input, const xml::LoadResult& result);

}  // namespace fx::cli
