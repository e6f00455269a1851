// Buffered output text files and the registry that closes them all at the end.
// Portable: the system is reached only through the OsFiles given.
#pragma once

#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os_file.hpp"

namespace fx::platform {

// Size of the dialog program's output buffers.
inline constexpr std::int32_t kTextBufferSize = 4096;

// An open output file with a buffer (4096 bytes unless told otherwise); bytes reach the
// system when a write does not fit into the free space, when a write is the buffer's size
// or more, and on Close or Finish. Movable, not copyable.
class TextFile {
 public:
  // Takes over `handle`; `buffered` false writes every piece straight to the system.
  TextFile(OsFiles& os, OsHandle handle, bool buffered, std::int32_t bufferSize = kTextBufferSize);
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Closes the file if still open, dropping the result.
  ~TextFile();

  // Writes the bytes; the count taken into the buffer or reported written (at most
  // INT32_MAX: a longer text is written whole, in several system writes).
  std::int32_t Write(std::string_view bytes) {
    // The listing's many small pieces: a plain copy, here, without a call.
    if (buffer_ && !bytes.empty() && static_cast<std::size_t>(freeBytes_) > bytes.size()) {
      std::memcpy(buffer_.get() + (size_ - freeBytes_), bytes.data(), bytes.size());
      freeBytes_ -= static_cast<std::int32_t>(bytes.size());
      return static_cast<std::int32_t>(bytes.size());
    }
    return WriteOutOfBuffer(bytes);
  }
  // Copies the bytes into the buffer when they fit its free space, as Write would, and
  // gives true; else writes nothing and gives false. Pieces that fit together also fit
  // one by one, so a caller may join what it would write piece by piece and fall back
  // to the pieces only when this refuses.
  bool TryWriteInBuffer(std::string_view bytes) {
    if (!buffer_ || static_cast<std::size_t>(freeBytes_) <= bytes.size()) return false;
    std::memcpy(buffer_.get() + (size_ - freeBytes_), bytes.data(), bytes.size());
    freeBytes_ -= static_cast<std::int32_t>(bytes.size());
    return true;
  }
  // Writes the text, then CR LF; the count of both.
  std::int32_t WriteLine(std::string_view text) {
    if (handle_ == kNoHandle) return 0;
    const std::int64_t count = std::int64_t{Write(text)} + Write("\r\n");
    return count < kMaxPiece ? static_cast<std::int32_t>(count) : kMaxPiece;
  }
  // Writes what is pending and closes; true when every byte reached the file.
  bool Close();
  // Writes what is pending and keeps the file open; true when every byte so far reached it.
  bool Finish();
  // Gives the handle back, still open, for the caller to finish and close; what is pending
  // is dropped and the file is closed from now on, without a system call.
  OsHandle Release();
  // True until Close.
  bool isOpen() const { return handle_ != kNoHandle; }
  // Free bytes left in the buffer.
  std::int32_t freeBytes() const { return freeBytes_; }

 private:
  // Largest count of one system write; longer texts go out in pieces of this size.
  static constexpr std::int32_t kMaxPiece = INT32_MAX;

  // Write for every piece that does not simply fit the free space.
  std::int32_t WriteOutOfBuffer(std::string_view bytes);
  std::int32_t SystemWrite(const char* bytes, std::int32_t length);
  std::int32_t DirectWrite(std::string_view bytes);
  void Flush();

  OsFiles* os_;
  OsHandle handle_;
  std::int32_t size_;
  std::unique_ptr<char[]> buffer_;
  std::int32_t freeBytes_;
  bool failed_ = false;
};

// The open output files, oldest first; owns them.
class TextFileRegistry {
 public:
  // Opens files through `os`, which must outlive the registry.
  explicit TextFileRegistry(OsFiles& os);
  TextFileRegistry(const TextFileRegistry&) = delete;
  TextFileRegistry& operator=(const TextFileRegistry&) = delete;
  ~TextFileRegistry();

  // Creates or empties the file at `path`; nullptr when the system refuses it.
  TextFile* CreateTextFile(const std::string& path);
  // Writes pending bytes, closes and forgets the file; true when it was written whole.
  // A null file does nothing and reports true.
  bool CloseTextFile(TextFile* file);
  // Closes every file still open, oldest first; true when all were written whole.
  bool CloseAllTextFiles();

 private:
  OsFiles& os_;
  std::list<TextFile> files_;
};

// Writes the text's bytes; 0 for a null file or empty text.
inline std::int32_t WriteText(TextFile* file, std::string_view text) {
  return file != nullptr ? file->Write(text) : 0;
}
// Writes the text and CR LF; 0 for a null file.
inline std::int32_t WriteLine(TextFile* file, std::string_view text) {
  return file != nullptr ? file->WriteLine(text) : 0;
}

}  // namespace fx::platform
