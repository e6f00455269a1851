// Inputs of the command-line converter: a file, read from the system as often as the
// conversion needs, or standard input (and any other stream) read whole once and then
// parsed from memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os_file.hpp"
#include "platform/os_path.hpp"
#include "xml/document.hpp"

namespace fx::conversion {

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

// A checksum of a stream of bytes: the same for the same bytes however they are split
// into Add calls. Eight bytes are mixed in at a time, so that proving a second reading of
// a large file costs little beside parsing it.
class Checksum {
 public:
  // Adds the bytes that follow those added so far.
  void Add(std::string_view bytes);
  // The checksum of every byte added.
  std::uint64_t value() const;
  bool operator==(const Checksum& other) const { return value() == other.value(); }

 private:
  void Mix(std::uint64_t word);

  std::uint64_t sum_ = 0x9E3779B97F4A7C15u;
  // The last bytes added, short of a whole word, in order from the lowest byte.
  std::uint64_t pending_ = 0;
  unsigned pendingBytes_ = 0;
  std::uint64_t bytes_ = 0;
};

// What one reading of an input took in: which file was opened, how many bytes were read
// and their checksum, and the system's reason when the open or a read failed. Two
// readings that agree in all of it read the same file and the same bytes.
struct Reading {
  std::optional<platform::FileIdentity> identity;
  std::uint64_t bytes = 0;
  Checksum checksum;
  // True when the open or a read failed; `failure` holds the system's reason, if it gave one.
  bool failed = false;
  std::string failure;
  // The same file and the same bytes, read whole both times.
  bool operator==(const Reading&) const = default;
};

// Parses the input, handing each effect (each child element of the root element) to `visit`
// as xml::StreamFile does, and records what was read in `reading` (a held stream is its
// bytes, read once); the checksum only when `prove` asks for it, for a reading that another
// one must match.
xml::LoadResult StreamInput(const Input& input, platform::OsFiles& files, platform::OsPaths& paths,
                            const xml::ElementVisitor& visit, Reading& reading, bool prove);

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
