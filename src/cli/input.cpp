/*
 * Loads a document from a path or from standard input and, when that fails, finds a message for
 * the user. Regular files go straight to the XML loader. Anything else is read whole into a string
 * and served to the same loader through MemoryFile, which acts as a file system holding one file.
 * LoadInput returns either a document or an error text.
 */
#include "cli/input.hpp"

#include <algorithm>
#include <cstring>

namespace fx::cli {
namespace {

// The handle of the one memory file.
constexpr platform::OsHandle kMemoryHandle = 1;
// "WHAT: REASON", or WHAT alone when the system gave no reason.
std::string Because(const char* what, const std::string& reason) {
  return reason.empty() ? std::string(what) : std::string(what) + ": " + reason;
}

// Why LoadDocument gave no document for a file that the system serves.
std::string WhyNotLoaded(const std::string& path, platform::OsFiles& files) {
  // The loader gives only a null document, so the file is opened again to find the cause. Open
  // failure, emptiness and size are ruled out in turn, which leaves memory as the last answer.
  const platform::OsHandle handle = files.OpenForRead(path.c_str());
  if (handle == platform::kNoHandle) return Because("cannot open the file", files.LastError());
  const std::int64_t size = files.Size(handle);
  files.Close(handle);
  if (size == 0) return "the file is empty";
  if (size < 0) return "cannot tell the file's size";
  if (size > static_cast<std::int64_t>(kLargestInput)) return "the file is 2 GiB or larger";
  return "out of memory";
}

// Reads the stream to its end; false on a read error or past `largest` bytes.
bool ReadWhole(platform::OsFiles& files, platform::OsHandle handle, std::size_t largest,
               std::string& bytes, std::string& error) {
  std::string piece(65536, '\0');
  for (;;) {
    // A read may return less than a full piece; only 0 means the end, so short reads from a pipe
    // or terminal just go round again.
    const std::int32_t got =
        files.Read(handle, piece.data(), static_cast<std::int32_t>(piece.size()));
    if (got == 0) return true;
    if (got < 0) {
      error = Because("cannot read the input", files.LastError());
      return false;
    }
    bytes.append(piece.data(), static_cast<std::size_t>(got));
    // Tested after appending, so the string can pass the limit by up to one piece before the read
    // is given up. Exactly `largest` bytes are still accepted.
    if (bytes.size() > largest) {
      error = "the input is 2 GiB or larger";
      return false;
    }
  }
}

}  // namespace

platform::OsHandle MemoryFile::OpenForRead(const char* path) {
  // There is one handle and one read position, so a second open is refused until Close. The path
  // must equal the stored name exactly.
  if (open_ || name_ != path) return platform::kNoHandle;
  open_ = true;
  // Each open starts again from the first byte, so the content can be read more than once.
  at_ = 0;
  return kMemoryHandle;
}

std::int64_t MemoryFile::Size(platform::OsHandle handle) {
  return handle == kMemoryHandle && open_ ? static_cast<std::int64_t>(bytes_.size()) : -1;
}

std::int32_t MemoryFile::Read(platform::OsHandle handle, void* bytes, std::int32_t count) {
  if (handle != kMemoryHandle || !open_ || count < 0) return -1;
  // at_ never passes the size, so the subtraction cannot wrap. With 10 bytes, at_ at 8 and a count
  // of 4, n is 2; the next call gives 0, which readers take as the end.
  const std::size_t n = std::min(static_cast<std::size_t>(count), bytes_.size() - at_);
  std::memcpy(bytes, bytes_.data() + at_, n);
  at_ += n;
  return static_cast<std::int32_t>(n);
}

bool MemoryFile::Close(platform::OsHandle handle) {
  if (handle != kMemoryHandle || !open_) return false;
  open_ = false;
  return true;
}

LoadedInput LoadInput(const std::string& path, platform::OsFiles& files, platform::OsPaths& paths,
                      std::size_t largest) {
  LoadedInput loaded;
  const bool standardInput = path == "-";
  // "-" is never looked up as a path; it is treated as a stream at once.
  const platform::PathKind kind =
      standardInput ? platform::PathKind::kOther : paths.Kind(path.c_str());
  if (kind == platform::PathKind::kMissing) {
    loaded.error = Because("cannot open the file", paths.LastError());
    return loaded;
  }
  if (kind == platform::PathKind::kRegular) {
    loaded.document = xml::LoadDocument(path, files);
    if (loaded.document == nullptr) loaded.error = WhyNotLoaded(path, files);
    return loaded;
  }

  // A stream has no size to read up to: take all of it, then load the copy.
  const platform::OsHandle handle = standardInput ? paths.Standard(platform::StandardStream::kInput)
                                                  : files.OpenForRead(path.c_str());
  if (handle == platform::kNoHandle) {
    loaded.error = standardInput ? std::string("cannot read standard input")
                                 : Because("cannot open the file", files.LastError());
    return loaded;
  }
  std::string bytes;
  const bool whole = ReadWhole(files, handle, largest, bytes, loaded.error);
  // Standard input was not opened here, so it is left open. Any read error has already been put
  // into words by now, before Close could change the system's last error.
  if (!standardInput) files.Close(handle);
  if (!whole) return loaded;
  if (bytes.empty()) {
    loaded.error = "the input is empty";
    return loaded;
  }
  // The memory file takes the same path that is passed to the loader below, because it opens under
  // no other name.
  MemoryFile memory(path, std::move(bytes));
  loaded.document = xml::LoadDocument(path, memory);
  if (loaded.document == nullptr) loaded.error = "out of memory";
  return loaded;
}

}  // namespace fx::cli
