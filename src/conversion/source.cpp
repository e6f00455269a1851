#include "conversion/source.hpp"

#include <cstring>
#include <optional>
#include <string_view>

namespace fx::conversion {
namespace {

// "WHAT: REASON", or WHAT alone when the system gave no reason.
std::string Because(const char* what, const std::string& reason) {
  return reason.empty() ? std::string(what) : std::string(what) + ": " + reason;
}

// True when `bytes`, the start of a stream, cannot begin an XML document in any encoding
// the parser reads: after blanks, not '<', a byte order mark, or a NUL before '<' or a
// blank (UTF-16 without a mark). Such a stream (/dev/zero, /dev/urandom) is read no
// further: the parser tells what is wrong with its first bytes.
bool CannotBeDocument(std::string_view bytes) {
  const std::size_t start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  const auto first = static_cast<unsigned char>(bytes[start]);
  if (first == '<' || first == 0xEF || first == 0xFE || first == 0xFF) return false;
  if (first != 0 || start + 1 >= bytes.size()) return first != 0;
  return std::string_view("< \t\r\n").find(bytes[start + 1]) == std::string_view::npos;
}

// Reads the stream to its end, or to bytes that cannot begin a document, into the input:
// its first kHeldInput bytes held, the rest of a longer one after them in a temporary file;
// false on a read error, a temporary file that cannot be made, or past `largest` bytes.
bool ReadWhole(platform::OsFiles& files, platform::OsPaths& paths, platform::OsHandle handle,
               std::size_t largest, Input& input) {
  std::string& bytes = input.bytes;
  std::uint64_t size = 0;
  std::string piece(65536, '\0');
  for (;;) {
    const std::int32_t got =
        files.Read(handle, piece.data(), static_cast<std::int32_t>(piece.size()));
    if (got == 0) break;
    if (got < 0) {
      input.error = Because("cannot read the input", files.LastError());
      return false;
    }
    const std::string_view read(piece.data(), static_cast<std::size_t>(got));
    size += read.size();
    if (size > largest) {
      input.error = "the input is 2 GiB or larger";
      return false;
    }
    if (!input.spool && bytes.size() + read.size() > kHeldInput) {
      // Too long to hold: what was held goes first into the temporary file.
      input.spool = std::make_shared<Scratch>(files, paths);
      if (!input.spool->Open()) {
        input.error = input.spool->error();
        return false;
      }
      input.spool->Write(bytes);
    }
    if (input.spool) {
      input.spool->Write(read);
    } else {
      bytes.append(read);
    }
    // The first bytes tell whether the rest is worth reading.
    if (size - read.size() < 8 && CannotBeDocument(bytes)) break;
  }
  return true;
}

// The calls of one reading passed through to the system's, which record what it took in.
class ReadingFiles final : public platform::PassingFiles {
 public:
  ReadingFiles(platform::OsFiles& files, Reading& reading)
      : PassingFiles(files), reading_(reading) {}
  platform::OsHandle OpenForRead(const char* path) override {
    const platform::OsHandle handle = files_.OpenForRead(path);
    if (handle == platform::kNoHandle) Failed();
    return handle;
  }
  std::int32_t Read(platform::OsHandle handle, void* bytes, std::int32_t count) override {
    const std::int32_t got = files_.Read(handle, bytes, count);
    if (got < 0) {
      Failed();
    } else {
      reading_.bytes += static_cast<std::uint64_t>(got);
    }
    return got;
  }

 private:
  void Failed() {
    reading_.failed = true;
    reading_.failure = files_.LastError();
  }

  Reading& reading_;
};

// The calls of the loader passed on, but that every open gives the temporary file that
// keeps a stream, which stays open when the loader closes it.
class SpoolFiles final : public platform::PassingFiles {
 public:
  SpoolFiles(platform::OsFiles& files, platform::OsHandle spool)
      : PassingFiles(files), spool_(spool) {}
  platform::OsHandle OpenForRead(const char* /*path*/) override { return spool_; }
  bool Close(platform::OsHandle handle) override {
    return handle == spool_ || files_.Close(handle);
  }

 private:
  const platform::OsHandle spool_;
};

}  // namespace

Input OpenInput(const std::string& path, platform::OsFiles& files, platform::OsPaths& paths,
                std::size_t largest) {
  Input input;
  input.path = path;
  const bool standardInput = path == "-";
  // A descriptor's name (/dev/stdin, /dev/fd/N) is read from that descriptor, /proc
  // mounted or not.
  const std::optional<platform::WriteTarget> target =
      standardInput ? std::nullopt : paths.Resolve(path.c_str());
  const platform::OsHandle descriptor = target ? target->stream : platform::kNoHandle;
  const platform::PathKind kind = standardInput || descriptor != platform::kNoHandle
                                      ? platform::PathKind::kOther
                                      : paths.Kind(path.c_str());
  if (kind == platform::PathKind::kMissing) {
    input.error = Because("cannot open the file", paths.LastError());
    return input;
  }
  if (kind == platform::PathKind::kRegular) return input;

  // A stream has no size to read up to: all of it is taken, then parsed from memory.
  input.held = true;
  const platform::OsHandle handle = standardInput ? paths.Standard(platform::StandardStream::kInput)
                                    : descriptor != platform::kNoHandle
                                        ? descriptor
                                        : files.OpenForRead(path.c_str());
  if (handle == platform::kNoHandle) {
    input.error = standardInput ? std::string("cannot read standard input")
                                : Because("cannot open the file", files.LastError());
    return input;
  }
  const bool whole = ReadWhole(files, paths, handle, largest, input);
  if (!standardInput && descriptor == platform::kNoHandle) files.Close(handle);
  if (!whole) {
    input.bytes = std::string();
    input.spool.reset();
    return input;
  }
  if (input.bytes.empty()) input.error = "the input is empty";
  return input;
}

xml::LoadResult StreamInput(const Input& input, platform::OsFiles& files,
                            const xml::TextQuery& query, const xml::TextsVisitor& visit,
                            Reading& reading) {
  reading = Reading();
  if (input.spool) {
    // The temporary file read as the file it keeps.
    if (!input.spool->StartReading()) {
      reading.failed = true;
      reading.failure = input.spool->error();
      xml::LoadResult result;
      result.status = xml::LoadStatus::kReadError;
      return result;
    }
    SpoolFiles spool(files, input.spool->handle());
    ReadingFiles recorded(spool, reading);
    return xml::StreamTextsFile(input.path, recorded, query, visit);
  }
  if (input.held) {
    reading.bytes = input.bytes.size();
    return xml::StreamTextsBytes(input.bytes, query, visit);
  }
  ReadingFiles recorded(files, reading);
  return xml::StreamTextsFile(input.path, recorded, query, visit);
}

std::string NotParsedText(const Input& input, const xml::LoadResult& result) {
  switch (result.status) {
    case xml::LoadStatus::kMissing:
      return Because("cannot open the file", result.reason);
    case xml::LoadStatus::kEmpty:
      return input.held ? "the input is empty" : "the file is empty";
    case xml::LoadStatus::kFolder:
      return "cannot tell the file's size";
    case xml::LoadStatus::kTooLarge:
      return input.held ? "the input is 2 GiB or larger" : "the file is 2 GiB or larger";
    default:
      return "out of memory";
  }
}

std::string ReadFailureText(const xml::LoadResult& result, const Reading& reading) {
  if (result.status != xml::LoadStatus::kReadError) return {};
  if (reading.failed) return Because("cannot read the file", reading.failure);
  return "the file changed while it was read: it ended before the size it had when opened";
}

}  // namespace fx::conversion
