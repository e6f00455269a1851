// Output files that are written whole or not at all.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/emit.hpp"
#include "platform/os_file.hpp"
#include "platform/os_path.hpp"
#include "platform/text_file.hpp"

namespace fx::conversion {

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

// Bytes kept in an unnamed temporary file (OsPaths::CreateScratch) through a 64 KiB buffer,
// then read back in order: the body of an output whose head needs totals that are known
// only once the body is written.
class Scratch final : public assembly::Sink {
 public:
  Scratch(platform::OsFiles& files, platform::OsPaths& paths) : files_(files), paths_(paths) {}
  ~Scratch() override;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Makes the file; false, with error() set, when the system cannot.
  bool Open();
  void Write(std::string_view bytes) override;
  bool TryWriteWhole(std::string_view bytes) override;
  // Ends the writing and starts the reading at the first byte; false, with error() set,
  // when the file could not be written whole.
  bool StartReading();
  // The next bytes read back, at most 64 KiB, valid until the next call; empty at the end.
  // False, with error() set, when a read fails.
  bool Next(std::string_view& piece);
  // Hands every byte written, in order, to `take` in pieces of at most 64 KiB; false, with
  // error() set, when the file could not be written whole or read back.
  bool ReadBack(const std::function<void(std::string_view)>& take);
  // The file's handle, for reading it through OsFiles after StartReading.
  platform::OsHandle handle() const { return handle_; }
  // Why Open or ReadBack failed, with the system's reason.
  const std::string& error() const { return error_; }

 private:
  platform::OsFiles& files_;
  platform::OsPaths& paths_;
  platform::OsHandle handle_ = platform::kNoHandle;
  std::optional<platform::TextFile> file_;
  std::string piece_;
  std::string error_;
};

// Outputs of one run made durable together. Each is written whole to its replacement,
// which waits unnamed (its destination keeping what it held) until Commit syncs the data of
// every waiting one, then gives each its name, then syncs each of their folders once; so a
// run of many outputs pays for syncing about as one of few. Streams (standard output, a
// pipe, a device) are written straight as before. At most OsPaths::MostWaiting wait; the
// next one commits those first. What waits when the batch ends is discarded.
class OutputBatch {
 public:
  OutputBatch(platform::OsFiles& files, platform::OsPaths& paths) : files_(files), paths_(paths) {}
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // As WriteOutput, but a replacement waits for Commit; an error found now is given now.
  std::string Write(const std::string& destination, std::string_view bytes);
  // As WriteOutputStream, but a replacement waits for Commit.
  std::string WriteStream(const std::string& destination,
                          const std::function<bool(assembly::Sink&)>& produce);

  // An output that did not reach its destination whole and durable, and why.
  struct Failure {
    std::string destination;
    std::string error;
  };
  // Makes every waiting output durable under its name; the outputs that failed then, or in
  // an earlier commit made to free room, in the order they were written. Every other
  // output written through the batch is in place.
  std::vector<Failure> Commit();

 private:
  // A replacement written whole, waiting for Commit.
  struct Waiting {
    std::string destination;
    // The file it replaces, or the free name it takes.
    std::string path;
    bool replacing = false;
    platform::OsHandle handle = platform::kNoHandle;
  };
  void CommitWaiting();
  template <typename Producer>
  std::string WriteWith(const std::string& destination, const Producer& produce);

  platform::OsFiles& files_;
  platform::OsPaths& paths_;
  std::vector<Waiting> waiting_;
  std::vector<Failure> failures_;
  std::size_t most_ = 0;
};

}  // namespace fx::conversion
