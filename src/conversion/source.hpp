// Inputs of the command-line converter: a file, read from the system as often as the
// conversion needs, or standard input (and any other stream) read whole once and then
// parsed from memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "conversion/sink.hpp"
#include "platform/os_file.hpp"
#include "platform/os_path.hpp"
#include "xml/document.hpp"

namespace fx::conversion {

// The longest stream held in memory; a longer one is kept in a temporary file.
inline constexpr std::size_t kHeldInput = 64 * 1024;

// An input ready to be parsed.
struct Input {
  // As given; "-" for standard input.
  std::string path;
  // True for a stream, read once, whose bytes are held or kept.
  bool held = false;
  // A stream's bytes, when at most kHeldInput; else its first bytes, and the whole in
  // `spool`.
  std::string bytes;
  // The whole of a longer stream.
  std::shared_ptr<Scratch> spool;
  // Why the input cannot be parsed; empty when it can.
  std::string error;
};

// The largest input: the loader refuses files of 2^31 bytes or more.
inline constexpr std::size_t kLargestInput = 0x7FFFFFFF;

// Gets `path` ready ("-" for standard input). A regular file stays where it is; standard
// input and other streams are read whole through `files` once, at most `largest` bytes,
// held when short and kept in a temporary file (through `paths`) when longer.
// Failures carry the system's reason.
Input OpenInput(const std::string& path, platform::OsFiles& files, platform::OsPaths& paths,
                std::size_t largest = kLargestInput);

// What the reading of an input took in: how many bytes were read, and the system's reason
// when the open or a read failed.
struct Reading {
  std::uint64_t bytes = 0;
  // True when the open or a read failed; `failure` holds the system's reason, if it gave one.
  bool failed = false;
  std::string failure;
};

// Parses the input, handing the texts `query` asks for of each effect (each child element of
// the root element) to `visit` as xml::StreamTextsFile does, and records what was read in
// `reading` (a held stream is its bytes, read once).
xml::LoadResult StreamInput(const Input& input, platform::OsFiles& files,
                            const xml::TextQuery& query, const xml::TextsVisitor& visit,
                            Reading& reading);

// True when parsing began, so that the result's error fields tell how it ended.
inline bool Parsed(const xml::LoadResult& result) {
  return result.status == xml::LoadStatus::kLoaded || result.errorCode != 0;
}

// Why an input whose parse never began could not be read, for the user.
std::string NotParsedText(const Input& input, const xml::LoadResult& result);

// Why the bytes of a parse that began are not the input's whole, for the user; empty when
// they are: a read that failed ("cannot read the file: REASON") or a file that ended
// before the size it had when opened.
std::string ReadFailureText(const xml::LoadResult& result, const Reading& reading);

}  // namespace fx::conversion
