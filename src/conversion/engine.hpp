// The conversion engine of fx2asm-cli and the web page: an input's effects, read from an
// effects file (streamed) or a bank, checked one by one and written in the asked form to
// its destination, with what became of it as a typed outcome.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/options.hpp"
#include "platform/os_file.hpp"
#include "platform/os_path.hpp"

namespace fx::conversion {

// What failed: the request itself (outputs that would overwrite inputs or each other), an
// input (unreadable, damaged, refused by a check), an output (not written), the system
// (memory ran out).
enum class FailureKind { kNone, kUsage, kInput, kOutput, kSystem };

// One error: where it is (a file, FILE:LINE:COLUMN, or nothing) and what it is.
struct Problem {
  FailureKind kind = FailureKind::kInput;
  std::string where;
  std::string message;
};

// What became of a conversion (or of the outputs' commit).
struct Outcome {
  // kNone when it worked; kUsage when any problem is one, else the first problem's kind
  // (kInput when warnings made errors by --strict failed it).
  FailureKind kind = FailureKind::kNone;
  // The errors, in the order they were found.
  std::vector<Problem> problems;
  // How many warnings were told.
  std::size_t warnings = 0;
  bool done() const { return kind == FailureKind::kNone; }
};

// Receives the warnings as a conversion tells them, in order.
class WarningSink {
 public:
  virtual ~WarningSink() = default;
  // A warning about `where` (a file or FILE:LINE:COLUMN); `asError` with --strict.
  virtual void Warn(const std::string& where, bool asError, const std::string& message) = 0;
};

// Converts inputs as `options` ask; the outputs written wait for Commit to be made durable
// together. Warnings go to `warnings` as they are told; --quiet keeps them from it (but
// --strict, which makes them errors).
class Engine {
 public:
  Engine(const Options& options, platform::OsFiles& files, platform::OsPaths& paths,
         WarningSink& warnings);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Converts the input `input` ("-": standard input) to `destination` ("-": standard
  // output), or with --list, --preview, --wav, --format afb/afx, to what they name.
  Outcome Convert(const std::string& input, const std::string& destination);
  // Writes `bytes` whole to `destination`.
  Outcome WriteText(const std::string& destination, std::string_view bytes);
  // Makes every output written so far durable under its name.
  Outcome Commit();

 private:
  class Converter;
  std::unique_ptr<Converter> converter_;
};

// The player routine for the options' syntax, noise and machine, or with --format h the C
// declarations of its entry points.
std::string PlayerFor(const Options& options);

// How a file is named in messages: "-" as `stream`, any other path as text::QuotedName
// shows it.
std::string ShownPath(const std::string& path, const char* stream);

// "WHAT: REASON", or WHAT alone when the system gave no reason.
std::string WithReason(const std::string& what, const std::string& reason);

// A path's text (UTF-8 on every system; the Windows backends convert at their calls) as a
// path, and back.
std::filesystem::path PathOf(const std::string& text);
std::string TextOf(const std::filesystem::path& path);

// A file as the same-file checks see it: its identity (links followed, a descriptor's
// from the descriptor itself) where the system can tell it, else its name. "-" is the
// standard stream `dash`.
struct NamedFile {
  NamedFile(platform::OsPaths& paths, const std::string& text, platform::StandardStream dash);
  std::string path;
  std::filesystem::path normal;
  std::optional<platform::FileIdentity> identity;
};

// The same file: by identity, or where that cannot be told (a folder still missing), by
// the names. What is no regular file (a terminal, a pipe, a device) is never the same.
bool SameFile(const NamedFile& a, const NamedFile& b);

// Whether the output `output` would write into the input `input`.
bool OverInput(platform::OsPaths& paths, const std::string& output, const std::string& input);

}  // namespace fx::conversion
