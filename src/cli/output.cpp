#include "cli/output.hpp"

#include <algorithm>
#include <cstdint>

namespace fx::cli {
namespace {

// Temporary names tried before giving up.
constexpr int kTemporaryNames = 16;
// Largest count of one system write.
constexpr std::size_t kPiece = 1u << 30;

// Writes straight to an open stream; the caller closes it.
std::string WriteStraight(platform::OsFiles& files, platform::OsHandle handle,
                          std::string_view bytes) {
  return WriteAll(files, handle, bytes) ? std::string() : "cannot write all of it";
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
  if (paths.Kind(destination.c_str()) == platform::PathKind::kOther) {
    const platform::OsHandle out = files.CreateForWrite(destination.c_str());
    if (out == platform::kNoHandle) return "cannot open it for writing";
    std::string error = WriteStraight(files, out, bytes);
    if (!files.Close(out) && error.empty()) error = "cannot write all of it";
    return error;
  }

  std::string temporary;
  platform::OsHandle out = platform::kNoHandle;
  const std::string stem = destination + "." + std::to_string(paths.ProcessId()) + "-";
  for (int n = 0; n < kTemporaryNames && out == platform::kNoHandle; ++n) {
    temporary = stem + std::to_string(n) + ".tmp";
    out = paths.CreateNew(temporary.c_str());
  }
  if (out == platform::kNoHandle) return "cannot create a new file beside it";
  const bool written = WriteAll(files, out, bytes) && paths.Sync(out);
  const bool closed = files.Close(out);
  if (!written || !closed) {
    paths.Remove(temporary.c_str());
    return "cannot write all of it (is the disk full?); it is left as it was";
  }
  if (!paths.Replace(temporary.c_str(), destination.c_str())) {
    paths.Remove(temporary.c_str());
    return "cannot replace it; it is left as it was";
  }
  return {};
}

}  // namespace fx::cli
