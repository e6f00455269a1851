#include "cli/output.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/text_file.hpp"

namespace fx::cli {
namespace {

// Largest count of one system write.
constexpr std::size_t kPiece = 1u << 30;

// "WHAT: REASON", or WHAT alone when the system gave no reason.
std::string Because(const char* what, const std::string& reason) {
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
  return produce(handle) != Produced::kWriteFailed
             ? std::string()
             : Because("cannot write all of it", files.LastError());
}

std::string WriteWith(platform::OsFiles& files, platform::OsPaths& paths,
                      const std::string& destination, const Producer& produce);

}  // namespace

bool WriteAll(platform::OsFiles& files, platform::OsHandle handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto count = static_cast<std::int32_t>(std::min(bytes.size(), kPiece));
    const std::int32_t put = files.Write(handle, bytes.data(), count);
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

namespace {

std::string WriteWith(platform::OsFiles& files, platform::OsPaths& paths,
                      const std::string& destination, const Producer& produce) {
  if (destination == "-") {
    const platform::OsHandle out = paths.Standard(platform::StandardStream::kOutput);
    if (out == platform::kNoHandle) return "there is no standard output";
    return WriteStraight(files, out, produce);
  }
  // A link is followed to the file it ends at, which is replaced; the link stays.
  const std::optional<platform::WriteTarget> target = paths.Resolve(destination.c_str());
  if (!target) return Because("cannot follow the link", paths.LastError());
  if (target->stream != platform::kNoHandle) return WriteStraight(files, target->stream, produce);
  const char* path = target->path.c_str();
  const platform::PathKind kind = paths.Kind(path);
  if (kind == platform::PathKind::kOther) {
    const platform::OsHandle out = files.CreateForWrite(path);
    if (out == platform::kNoHandle) return Because("cannot open it for writing", files.LastError());
    std::string error = WriteStraight(files, out, produce);
    if (!files.Close(out) && error.empty())
      error = Because("cannot write all of it", files.LastError());
    return error;
  }
  const bool replacing = kind == platform::PathKind::kRegular;
  if (replacing && !paths.MayWrite(path))
    return Because("cannot write the file", paths.LastError());

  const platform::OsHandle out = paths.CreateReplacement(path);
  if (out == platform::kNoHandle) {
    if (!replacing) return Because("cannot create the file", paths.LastError());
    std::string error = Because("cannot create its replacement beside it", paths.LastError());
    return paths.ReplacementRefused() ? error + kInPlaceHint : error;
  }
  Produced produced = Produced::kWriteFailed;
  try {
    produced = produce(out);
  } catch (...) {
    // Memory ran out while the output was made: the destination keeps what it held.
    paths.Discard(out);
    throw;
  }
  if (produced == Produced::kAbandoned) {
    paths.Discard(out);
    return {};
  }
  if (produced == Produced::kWriteFailed) {
    const std::string reason = files.LastError();
    paths.Discard(out);
    return Because("cannot write all of it, so it is left as it was", reason);
  }
  if (!paths.Sync(out)) {
    const std::string reason = paths.LastError();
    paths.Discard(out);
    return Because("cannot write all of it, so it is left as it was", reason);
  }
  if (!paths.Publish(out, path)) {
    std::string error = Because("cannot replace it, so it is left as it was", paths.LastError());
    return replacing && paths.ReplacementRefused() ? error + kInPlaceHint : error;
  }
  if (!paths.SyncFolder(path)) {
    return Because("the new file is in place, but its folder cannot be made durable",
                   paths.LastError());
  }
  return {};
}

}  // namespace

std::string WriteOutput(platform::OsFiles& files, platform::OsPaths& paths,
                        const std::string& destination, std::string_view bytes) {
  return WriteWith(files, paths, destination, [&](platform::OsHandle out) {
    return WriteAll(files, out, bytes) ? Produced::kWritten : Produced::kWriteFailed;
  });
}

std::string WriteOutputStream(platform::OsFiles& files, platform::OsPaths& paths,
                              const std::string& destination,
                              const std::function<bool(assembly::Sink&)>& produce) {
  return WriteWith(files, paths, destination, [&](platform::OsHandle out) {
    BufferedSink sink(files, out);
    if (!produce(sink)) {
      sink.Abandon();
      return Produced::kAbandoned;
    }
    return sink.Finish() ? Produced::kWritten : Produced::kWriteFailed;
  });
}

}  // namespace fx::cli
