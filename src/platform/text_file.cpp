#include "platform/text_file.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace fx::platform {

TextFile::TextFile(OsFiles& os, OsHandle handle, bool buffered, std::int32_t bufferSize)
    : os_(&os),
      handle_(handle),
      size_(bufferSize > 0 ? bufferSize : kTextBufferSize),
      buffer_(buffered ? new (std::nothrow) char[static_cast<std::size_t>(size_)] : nullptr),
      freeBytes_(size_) {}

TextFile::TextFile(TextFile&& other) noexcept
    : os_(other.os_),
      handle_(std::exchange(other.handle_, kNoHandle)),
      size_(other.size_),
      buffer_(std::move(other.buffer_)),
      freeBytes_(std::exchange(other.freeBytes_, other.size_)),
      failed_(other.failed_) {}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    Close();
    os_ = other.os_;
    handle_ = std::exchange(other.handle_, kNoHandle);
    size_ = other.size_;
    buffer_ = std::move(other.buffer_);
    freeBytes_ = std::exchange(other.freeBytes_, other.size_);
    failed_ = other.failed_;
  }
  return *this;
}

TextFile::~TextFile() {
  Close();
}

std::int32_t TextFile::SystemWrite(const char* bytes, std::int32_t length) {
  const std::int32_t written = os_->Write(handle_, bytes, length);
  if (written != length) failed_ = true;
  return written > 0 ? written : 0;
}

std::int32_t TextFile::DirectWrite(std::string_view bytes) {
  // A text longer than a 32-bit count goes out in pieces of the largest count; the
  // result saturates, since nothing larger fits the count.
  std::int64_t total = 0;
  while (!bytes.empty()) {
    const auto piece = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), kMaxPiece));
    const std::int32_t written = SystemWrite(bytes.data(), piece);
    total += written;
    if (written != piece) break;
    bytes.remove_prefix(static_cast<std::size_t>(piece));
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(total, kMaxPiece));
}

void TextFile::Flush() {
  const std::int32_t pending = size_ - freeBytes_;
  if (pending > 0) SystemWrite(buffer_.get(), pending);
  // The buffer is empty afterwards whatever the system said; a failure is kept in failed_.
  freeBytes_ = size_;
}

std::int32_t TextFile::WriteOutOfBuffer(std::string_view bytes) {
  if (handle_ == kNoHandle || bytes.empty()) return 0;
  if (!buffer_) return DirectWrite(bytes);
  // Sizes are compared before any narrowing, so no length can pass for a small one.
  // Strictly greater: a write that would fill the buffer exactly flushes first,
  // so at most the buffer's size less one bytes are ever pending.
  if (static_cast<std::size_t>(freeBytes_) > bytes.size()) {
    std::memcpy(buffer_.get() + (size_ - freeBytes_), bytes.data(), bytes.size());
    freeBytes_ -= static_cast<std::int32_t>(bytes.size());
    return static_cast<std::int32_t>(bytes.size());
  }
  Flush();
  if (bytes.size() >= static_cast<std::size_t>(size_)) return DirectWrite(bytes);
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  freeBytes_ -= static_cast<std::int32_t>(bytes.size());
  return static_cast<std::int32_t>(bytes.size());
}

bool TextFile::Close() {
  if (handle_ == kNoHandle) return !failed_;
  if (buffer_) {
    Flush();
    buffer_.reset();
  }
  if (!os_->Close(handle_)) failed_ = true;
  handle_ = kNoHandle;
  return !failed_;
}

bool TextFile::Finish() {
  if (handle_ != kNoHandle && buffer_) Flush();
  return !failed_;
}

OsHandle TextFile::Release() {
  buffer_.reset();
  freeBytes_ = size_;
  return std::exchange(handle_, kNoHandle);
}

TextFileRegistry::TextFileRegistry(OsFiles& os) : os_(os) {}

TextFileRegistry::~TextFileRegistry() {
  CloseAllTextFiles();
}

TextFile* TextFileRegistry::CreateTextFile(const std::string& path) {
  const OsHandle handle = os_.CreateForWrite(path.c_str());
  if (handle == kNoHandle) return nullptr;
  return &files_.emplace_back(os_, handle, true);
}

bool TextFileRegistry::CloseTextFile(TextFile* file) {
  if (file == nullptr) return true;
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if (&*it == file) {
      const bool whole = it->Close();
      files_.erase(it);
      return whole;
    }
  }
  return true;
}

bool TextFileRegistry::CloseAllTextFiles() {
  bool whole = true;
  while (!files_.empty()) {
    whole = files_.front().Close() && whole;
    files_.pop_front();
  }
  return whole;
}

}  // namespace fx::platform
