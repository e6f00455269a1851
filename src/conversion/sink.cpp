/*
 * Puts output in place in two stages: the bytes go to a replacement kept apart from its
 * destination, and a later commit syncs it and gives it the destination's name. WriteWith chooses
 * the route for a destination and runs a callback on the handle it picked; streams are written at
 * once, while replacements queue in waiting_ until CommitWaiting empties it. Errors met during a
 * commit gather in failures_, which Commit hands over. WriteOutput and WriteOutputStream are
 * batches of one. Scratch is separate: Open, then writes, then StartReading, then Next until an
 * empty piece.
 */
#include "conversion/sink.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/text_file.hpp"
#include "text/format.hpp"

namespace fx::conversion {
namespace {

// Largest count of one system write.
constexpr std::size_t kPiece = 1u << 30;

// "WHAT: REASON", or WHAT alone when the system gave no reason.
std::string Because(const std::string& what, const std::string& reason) {
  return reason.empty() ? std::string(what) : std::string(what) + ": " + reason;
}

// What a refusal to replace a file where it is says after the system's reason.
constexpr const char* kInPlaceHint =
    " (it is never written over in place, which a failure would leave cut short; to do that "
    "anyway, as the shell does, give -o - >FILE)";

// How writing the output to a handle ended.
enum class Produced { kWritten, kWriteFailed, kAbandoned };

// Writes the output to an open handle.
using Producer = std::function<Produced(platform::OsHandle)>;

// A sink that writes through the buffered text file to a handle that stays the caller's.
class BufferedSink final : public assembly::Sink {
 public:
  BufferedSink(platform::OsFiles& files, platform::OsHandle handle)
      : file_(files, handle, true, kBuffer) {}
  // Releasing here drops what Finish has not written, so a sink left early, by an exception for
  // instance, adds nothing more to the handle.
  ~BufferedSink() override { file_.Release(); }
  BufferedSink(const BufferedSink&) = delete;
  BufferedSink& operator=(const BufferedSink&) = delete;
  void Write(std::string_view bytes) override { file_.Write(bytes); }
  bool TryWriteWhole(std::string_view bytes) override { return file_.TryWriteInBuffer(bytes); }
  // Writes what is pending; true when every byte reached the handle.
  bool Finish() { return file_.Finish(); }
  // Drops what is pending.
  void Abandon() { file_.Release(); }

 private:
  static constexpr std::int32_t kBuffer = 64 * 1024;
  platform::TextFile file_;
};

// Writes straight to an open stream; the caller closes it.
std::string WriteStraight(platform::OsFiles& files, platform::OsHandle handle,
                          const Producer& produce) {
  // An abandoned output counts as no error here, the same as a written one; the caller of the
  // batch knows that its own callback gave false.
  return produce(handle) != Produced::kWriteFailed
             ? std::string()
             : Because("cannot write all of it", files.LastError());
}

}  // namespace

bool WriteAll(platform::OsFiles& files, platform::OsHandle handle, std::string_view bytes) {
  // A write that takes part of the bytes is no failure: the view moves past them and the loop goes
  // on. With kPiece at 1 GiB the count fits a signed 32-bit number, so 2.5 GiB goes out as at
  // least three writes. Zero counts as a refusal, since going on could loop for ever. Empty input
  // succeeds without a write.
  while (!bytes.empty()) {
    const auto count = static_cast<std::int32_t>(std::min(bytes.size(), kPiece));
    const std::int32_t put = files.Write(handle, bytes.data(), count);
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

Scratch::~Scratch() {
  // The buffer lets go first, while the handle is still open; the handle is then closed here,
  // because Scratch owns it and not file_.
  if (file_) file_->Release();
  if (handle_ != platform::kNoHandle) files_.Close(handle_);
}

bool Scratch::Open() {
  handle_ = paths_.CreateScratch();
  if (handle_ == platform::kNoHandle) {
    // The reason is fetched before the folder is asked for, so that the second call cannot replace
    // it.
    const std::string reason = paths_.LastError();
    const std::string folder = paths_.ScratchFolder();
    error_ = Because(folder.empty() ? std::string("cannot make a temporary file")
                                    : "cannot make a temporary file in " + text::QuotedName(folder),
                     reason);
    return false;
  }
  // file_ exists from here on. Write, TryWriteWhole and StartReading use it unchecked, so they
  // need an Open that returned true.
  file_.emplace(files_, handle_, true, 64 * 1024);
  return true;
}

void Scratch::Write(std::string_view bytes) {
  file_->Write(bytes);
}

bool Scratch::TryWriteWhole(std::string_view bytes) {
  return file_->TryWriteInBuffer(bytes);
}

bool Scratch::StartReading() {
  // The buffered tail has to reach the file before the rewind, or reading back would miss it.
  if (!file_->Finish()) {
    error_ = Because("cannot write the temporary file", files_.LastError());
    return false;
  }
  if (!paths_.Rewind(handle_)) {
    error_ = Because("cannot read the temporary file", paths_.LastError());
    return false;
  }
  // Next reads as many bytes as piece_ is long, so before this resize it would ask for none.
  piece_.resize(64 * 1024);
  return true;
}

bool Scratch::Next(std::string_view& piece) {
  const std::int32_t got =
      files_.Read(handle_, piece_.data(), static_cast<std::int32_t>(piece_.size()));
  if (got < 0) {
    error_ = Because("cannot read the temporary file", files_.LastError());
    return false;
  }
  // At the end of the file got is 0, which gives an empty piece and true; false is kept for a
  // failed read.
  piece = std::string_view(piece_.data(), static_cast<std::size_t>(got));
  return true;
}

bool Scratch::ReadBack(const std::function<void(std::string_view)>& take) {
  if (!StartReading()) return false;
  for (;;) {
    std::string_view piece;
    if (!Next(piece)) return false;
    if (piece.empty()) return true;
    take(piece);
  }
}

OutputBatch::~OutputBatch() {
  // CommitWaiting clears the list, so what is found here was never committed.
  for (const Waiting& output : waiting_) paths_.Discard(output.handle);
}

template <typename Producer>
std::string OutputBatch::WriteWith(const std::string& destination, const Producer& produce) {
  if (destination == "-") {
    const platform::OsHandle out = paths_.Standard(platform::StandardStream::kOutput);
    if (out == platform::kNoHandle) return "there is no standard output";
    return WriteStraight(files_, out, produce);
  }
  // A link is followed to the file it ends at, which is replaced; the link stays.
  const std::optional<platform::WriteTarget> target = paths_.Resolve(destination.c_str());
  if (!target) return Because("cannot follow the link", paths_.LastError());
  // The descriptor was open before this call and is left open, unlike the handle opened below for
  // a device or a pipe.
  if (target->stream != platform::kNoHandle) return WriteStraight(files_, target->stream, produce);
  const char* path = target->path.c_str();
  const platform::PathKind kind = target->kind ? *target->kind : paths_.Kind(path);
  if (kind == platform::PathKind::kOther) {
    const platform::OsHandle out = files_.CreateForWrite(path);
    if (out == platform::kNoHandle)
      return Because("cannot open it for writing", files_.LastError());
    std::string error = WriteStraight(files_, out, produce);
    // Closing can fail too, and is reported when the writing itself went well; otherwise the
    // earlier error stays, as the first cause.
    if (!files_.Close(out) && error.empty())
      error = Because("cannot write all of it", files_.LastError());
    return error;
  }
  // A name with nothing there also comes this far, with replacing false: it skips the permission
  // check and gets a plainer error, without the hint about writing in place.
  const bool replacing = kind == platform::PathKind::kRegular;
  if (replacing && !paths_.MayWrite(path))
    return Because("cannot write the file", paths_.LastError());

  // Room for one more waiting replacement, descriptors included.
  if (most_ == 0 && !waiting_.empty()) most_ = std::max<std::size_t>(paths_.MostWaiting(), 1);
  // The limit is asked for once, when a second output arrives, and is at least 1, so 0 can mean
  // not asked yet. With a limit of 3, the fourth output commits the three before it and then waits
  // alone. Errors of that commit belong to earlier outputs, so they go to failures_ and not into
  // this call's result.
  if (!waiting_.empty() && waiting_.size() >= most_) CommitWaiting();
  const platform::OsHandle out = paths_.CreateReplacement(path);
  if (out == platform::kNoHandle) {
    if (!replacing) return Because("cannot create the file", paths_.LastError());
    std::string error = Because("cannot create its replacement beside it", paths_.LastError());
    return paths_.ReplacementRefused() ? error + kInPlaceHint : error;
  }
  Produced produced = Produced::kWriteFailed;
  try {
    // Until it is queued, the destructor does not know of this handle, so each way out before the
    // push_back must discard it.
    produced = produce(out);
  } catch (...) {
    // Memory ran out while the output was made: the destination keeps what it held.
    paths_.Discard(out);
    throw;
  }
  if (produced == Produced::kAbandoned) {
    paths_.Discard(out);
    return {};
  }
  if (produced == Produced::kWriteFailed) {
    const std::string reason = files_.LastError();
    paths_.Discard(out);
    return Because("cannot write all of it, so it is left as it was", reason);
  }
  // The user's own text is kept for reporting failures, beside the resolved path that the
  // replacement will take.
  waiting_.push_back({destination, target->path, replacing, out});
  return {};
}

void OutputBatch::CommitWaiting() {
  // Every file's data on the disk before any takes its name; the writes of all of them
  // started first, so that they go out together.
  if (waiting_.size() > 1) {
    for (const Waiting& output : waiting_) paths_.StartSync(output.handle);
  }
  // Flags share their index with waiting_. An output that fails to sync keeps its place there, and
  // its false flag keeps the next loop from publishing a handle already discarded.
  std::vector<bool> synced(waiting_.size(), false);
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    Waiting& output = waiting_[i];
    synced[i] = paths_.Sync(output.handle);
    if (synced[i]) continue;
    const std::string reason = paths_.LastError();
    paths_.Discard(output.handle);
    failures_.push_back(
        {output.destination, Because("cannot write all of it, so it is left as it was", reason)});
  }
  // Then the names, then each folder once, for the files that took their names there.
  std::vector<std::size_t> published;
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    if (!synced[i]) continue;
    const Waiting& output = waiting_[i];
    if (paths_.Publish(output.handle, output.path.c_str())) {
      published.push_back(i);
      continue;
    }
    std::string error = Because("cannot replace it, so it is left as it was", paths_.LastError());
    if (output.replacing && paths_.ReplacementRefused()) error += kInPlaceHint;
    failures_.push_back({output.destination, std::move(error)});
  }
  const auto folderOf = [&](std::size_t i) {
    // The slash stays in the result: "out/a.asm" gives "out/", "/a.asm" gives "/" and "a.asm"
    // gives an empty text, so the root and the current folder stay distinct.
    const std::string& path = waiting_[i].path;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  };
  std::vector<std::string> folders;
  for (const std::size_t i : published) {
    const std::string folder = folderOf(i);
    if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
    folders.push_back(folder);
    if (paths_.SyncFolder(waiting_[i].path.c_str())) continue;
    const std::string error = Because(
        "the new file is in place, but its folder cannot be made durable", paths_.LastError());
    // One failed folder sync counts against each output published there. With a/x, a/y and b/z, a
    // failure for "a/" reports x and y but not z.
    for (const std::size_t j : published) {
      if (folderOf(j) == folder) failures_.push_back({waiting_[j].destination, error});
    }
  }
  // Without this the destructor would discard handles that have already been published or
  // discarded.
  waiting_.clear();
}

std::vector<OutputBatch::Failure> OutputBatch::Commit() {
  CommitWaiting();
  // The list is left empty, so the batch can take more outputs and a later Commit does not repeat
  // old failures.
  return std::exchange(failures_, {});
}

std::string OutputBatch::Write(const std::string& destination, std::string_view bytes) {
  return WriteWith(destination, [&](platform::OsHandle out) {
    return WriteAll(files_, out, bytes) ? Produced::kWritten : Produced::kWriteFailed;
  });
}

std::string OutputBatch::WriteStream(const std::string& destination,
                                     const std::function<bool(assembly::Sink&)>& produce) {
  return WriteWith(destination, [&](platform::OsHandle out) {
    BufferedSink sink(files_, out);
    if (!produce(sink)) {
      sink.Abandon();
      return Produced::kAbandoned;
    }
    // Finish has to run before the handle is queued, because the sink's destructor drops pending
    // bytes and the commit would publish a file cut short.
    return sink.Finish() ? Produced::kWritten : Produced::kWriteFailed;
  });
}

namespace {

// The error of the one output of a batch, or empty when it is in place.
std::string CommitOne(OutputBatch& batch, std::string error) {
  // After an error nothing waits, so there is nothing to commit. Otherwise the batch has at most
  // one failure, since its single output stops at the first step that fails; an abandoned one
  // commits an empty list and gives an empty text.
  if (!error.empty()) return error;
  const std::vector<OutputBatch::Failure> failures = batch.Commit();
  return failures.empty() ? std::string() : failures.front().error;
}

}  // namespace

std::string WriteOutput(platform::OsFiles& files, platform::OsPaths& paths,
                        const std::string& destination, std::string_view bytes) {
  OutputBatch batch(files, paths);
  // The write is an argument, so it has ended before CommitOne starts to commit.
  return CommitOne(batch, batch.Write(destination, bytes));
}

std::string WriteOutputStream(platform::OsFiles& files, platform::OsPaths& paths,
                              const std::string& destination,
                              const std::function<bool(assembly::Sink&)>& produce) {
  OutputBatch batch(files, paths);
  return CommitOne(batch, batch.WriteStream(destination, produce));
}

}  // namespace fx::conversion
