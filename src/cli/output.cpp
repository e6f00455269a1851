#include "cli/output.hpp"

#include <algorithm>
#include <cstdint>

namespace fx::cli {
namespace {

// Largest count of one system write.
constexpr std::size_t kPiece = 1u << 30;

// "WHAT: REASON", or WHAT alone when the system gave no reason.
std::string Because(const char* what, const std::string& reason) {
  return reason.empty() ? std::string(what) : std::string(what) + ": " + reason;
}

// Writes straight to an open stream; the caller closes it.
std::string WriteStraight(platform::OsFiles& files, platform::OsHandle handle,
                          std::string_view bytes) {
  return WriteAll(files, handle, bytes) ? std::string()
                                        : Because("cannot write all of it", files.LastError());
}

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

std::string WriteOutput(platform::OsFiles& files, platform::OsPaths& paths,
                        const std::string& destination, std::string_view bytes) {
  if (destination == "-") {
    const platform::OsHandle out = paths.Standard(platform::StandardStream::kOutput);
    if (out == platform::kNoHandle) return "there is no standard output";
    return WriteStraight(files, out, bytes);
  }
  // A link is followed to the file it ends at, which is replaced; the link stays.
  const platform::WriteTarget target = paths.Resolve(destination.c_str());
  if (target.stream != platform::kNoHandle) return WriteStraight(files, target.stream, bytes);
  const char* path = target.path.c_str();
  const platform::PathKind kind = paths.Kind(path);
  if (kind == platform::PathKind::kOther) {
    const platform::OsHandle out = files.CreateForWrite(path);
    if (out == platform::kNoHandle) return Because("cannot open it for writing", files.LastError());
    std::string error = WriteStraight(files, out, bytes);
    if (!files.Close(out) && error.empty())
      error = Because("cannot write all of it", files.LastError());
    return error;
  }
  const bool replacing = kind == platform::PathKind::kRegular;
  if (replacing && !paths.MayWrite(path))
    return Because("cannot write the file", paths.LastError());

  const platform::OsHandle out = paths.CreateReplacement(path);
  if (out == platform::kNoHandle) {
    return Because(replacing ? "cannot create its replacement beside it" : "cannot create the file",
                   paths.LastError());
  }
  if (!WriteAll(files, out, bytes)) {
    const std::string reason = files.LastError();
    paths.Discard(out);
    return Because("cannot write all of it, so it is left as it was", reason);
  }
  if (!paths.Sync(out)) {
    const std::string reason = paths.LastError();
    paths.Discard(out);
    return Because("cannot write all of it, so it is left as it was", reason);
  }
  if (!paths.Publish(out, path))
    return Because("cannot replace it, so it is left as it was", paths.LastError());
  return {};
}

}  // namespace fx::cli
