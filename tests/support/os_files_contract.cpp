#include "support/os_files_contract.hpp"

#include <cstdint>
#include <string>

namespace fx::test {
namespace {

using platform::kNoHandle;
using platform::OsHandle;

class Checks {
 public:
  explicit Checks(platform::OsFiles& files) : files_(files) {}

  // Records `what` as failed unless `holds`.
  void Expect(bool holds, const std::string& what) {
    if (!holds) failures_.push_back(what);
  }
  // Records `what` as failed unless `got` equals `want`.
  void ExpectEqual(std::int64_t got, std::int64_t want, const std::string& what) {
    Expect(got == want, what + ": got " + std::to_string(got) + ", want " + std::to_string(want));
  }

  platform::OsFiles& files_;
  std::vector<std::string> failures_;
};

// Creates `path` holding `bytes`; false when that failed.
bool MakeFile(Checks& c, const std::string& path, const std::string& bytes) {
  const OsHandle out = c.files_.CreateForWrite(path.c_str());
  if (out == kNoHandle) return false;
  const auto count = static_cast<std::int32_t>(bytes.size());
  const bool written = c.files_.Write(out, bytes.data(), count) == count;
  return c.files_.Close(out) && written;
}

void CheckWriting(Checks& c, const std::string& path) {
  const OsHandle out = c.files_.CreateForWrite(path.c_str());
  c.Expect(out != kNoHandle, "CreateForWrite gives a handle");
  if (out == kNoHandle) return;
  c.ExpectEqual(c.files_.Write(out, "abc", 3), 3, "Write gives the count written");
  c.ExpectEqual(c.files_.Write(out, "abc", 0), 0, "Write of 0 bytes gives 0");
  c.ExpectEqual(c.files_.Write(out, "abc", -1), -1, "Write of a negative count is refused");
  // A large piece goes out whole, however the system splits it.
  const std::string large(3 * 1024 * 1024 + 7, 'x');
  const auto largeCount = static_cast<std::int32_t>(large.size());
  c.ExpectEqual(c.files_.Write(out, large.data(), largeCount), largeCount,
                "Write of 3 MiB writes it all");
  c.Expect(c.files_.Close(out), "Close of a written file succeeds");
}

void CheckReading(Checks& c, const std::string& path) {
  if (!MakeFile(c, path, "hello")) {
    c.Expect(false, "a five-byte file can be made");
    return;
  }
  const OsHandle in = c.files_.OpenForRead(path.c_str());
  c.Expect(in != kNoHandle, "OpenForRead of an existing file gives a handle");
  if (in == kNoHandle) return;
  const OsHandle second = c.files_.OpenForRead(path.c_str());
  c.Expect(second != kNoHandle, "a file open for reading can be opened again");
  if (second != kNoHandle) c.Expect(c.files_.Close(second), "Close of the second reader");
  c.ExpectEqual(c.files_.Size(in), 5, "Size gives the bytes in the file");
  char bytes[8] = {};
  c.ExpectEqual(c.files_.Read(in, bytes, -1), -1, "Read of a negative count is refused");
  c.ExpectEqual(c.files_.Read(in, bytes, 3), 3, "Read gives the count asked when it is there");
  c.ExpectEqual(c.files_.Read(in, bytes + 3, 8), 2, "Read gives what is left");
  c.Expect(std::string(bytes, 5) == "hello", "Read gives the file's bytes in order");
  c.ExpectEqual(c.files_.Read(in, bytes, 8), 0, "Read at the end of the file gives 0");
  c.ExpectEqual(c.files_.Write(in, "x", 1), -1, "Write on a handle open for reading fails");
  c.Expect(c.files_.Close(in), "Close of a file read succeeds");
}

void CheckEmptying(Checks& c, const std::string& path) {
  if (!MakeFile(c, path, "old bytes") || !MakeFile(c, path, "")) {
    c.Expect(false, "a file can be made and made again");
    return;
  }
  const OsHandle in = c.files_.OpenForRead(path.c_str());
  if (in == kNoHandle) return c.Expect(false, "the emptied file can be opened");
  c.ExpectEqual(c.files_.Size(in), 0, "CreateForWrite empties an existing file");
  c.Expect(c.files_.Close(in), "Close of the emptied file");
}

void CheckRefusals(Checks& c, const std::string& folder) {
  c.Expect(c.files_.OpenForRead((folder + "/missing.fx").c_str()) == kNoHandle,
           "OpenForRead of a missing file gives kNoHandle");
  c.Expect(c.files_.CreateForWrite((folder + "/missing/out.asm").c_str()) == kNoHandle,
           "CreateForWrite in a missing folder gives kNoHandle");
  c.Expect(c.files_.CreateForWrite("") == kNoHandle, "CreateForWrite of an empty path fails");
  c.Expect(!c.files_.Close(kNoHandle), "Close refuses kNoHandle");
  // A folder is no file: either it cannot be opened or its size is unknown.
  const OsHandle dir = c.files_.OpenForRead(folder.c_str());
  if (dir != kNoHandle) {
    c.ExpectEqual(c.files_.Size(dir), -1, "Size of a folder is unknown");
    c.files_.Close(dir);
  }
}

}  // namespace

std::vector<std::string> CheckOsFilesContract(platform::OsFiles& files, const std::string& folder) {
  Checks checks(files);
  CheckWriting(checks, folder + "/written.asm");
  CheckReading(checks, folder + "/read.fx");
  CheckEmptying(checks, folder + "/emptied.asm");
  CheckRefusals(checks, folder);
  return checks.failures_;
}

}  // namespace fx::test
