#include "test_support.hpp"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace fx::testing {

TempDir::TempDir() {
  std::random_device seed;
  const auto base = std::filesystem::temp_directory_path();
  do {
    path_ = base / ("fx2asm-test-" + std::to_string(seed()));
  } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

platform::OsHandle CountingFiles::CreateForWrite(const char* path) {
  return system_.CreateForWrite(path);
}

platform::OsHandle CountingFiles::OpenForRead(const char* path) {
  return system_.OpenForRead(path);
}

std::int64_t CountingFiles::Size(platform::OsHandle handle) {
  return system_.Size(handle);
}

std::int32_t CountingFiles::Read(platform::OsHandle handle, void* bytes, std::int32_t count) {
  return system_.Read(handle, bytes, count);
}

std::int32_t CountingFiles::Write(platform::OsHandle handle, const void* bytes,
                                  std::int32_t count) {
  writes_.push_back(count);
  if (static_cast<int>(writes_.size()) == brokenWrite_) {
    if (fault_ == Fault::kFail) return -1;
    if (fault_ == Fault::kShort) return system_.Write(handle, bytes, count / 2);
  }
  return system_.Write(handle, bytes, count);
}

bool CountingFiles::Close(platform::OsHandle handle) {
  const bool closed = system_.Close(handle);
  return closed && !closeFails_;
}

}  // namespace fx::testing
