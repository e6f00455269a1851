#include "platform/text_file.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "support/counting_files.hpp"
#include "support/temp_folder.hpp"

// Counts every allocation of this test program, to show that writes allocate nothing.
// GCC pairs the replaced operators wrongly once they are inlined into this file.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> allocations{0};

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace fx::platform {
namespace {

using fx::test::CountingFiles;
using fx::test::ReadFileBytes;
using fx::test::TempFolder;
using Writes = std::vector<std::int32_t>;

class TextFileTest : public ::testing::Test {
 protected:
  TempFolder dir;
  CountingFiles os;
  TextFileRegistry textFiles{os};
  std::string path = dir.File("out.asm");
};

TEST_F(TextFileTest, CreateEmptiesAnExistingFileAndCloseRightAwayLeavesItEmpty) {
  fx::test::WriteFileBytes(path, "old listing");
  TextFile* file = textFiles.CreateTextFile(path);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadFileBytes(path), "");
  EXPECT_TRUE(textFiles.CloseTextFile(file));
  EXPECT_EQ(ReadFileBytes(path), "");
  EXPECT_EQ(os.writes(), Writes{});
}

TEST_F(TextFileTest, CreateInAMissingFolderGivesNone) {
  EXPECT_EQ(textFiles.CreateTextFile(dir.File("missing/out.asm")), nullptr);
}

TEST_F(TextFileTest, EmptyTextsAndLineEnds) {
  TextFile* file = textFiles.CreateTextFile(path);
  EXPECT_EQ(WriteText(file, ""), 0);
  EXPECT_EQ(WriteLine(file, ""), 2);
  EXPECT_EQ(WriteLine(file, "DB $FF"), 8);
  EXPECT_EQ(WriteText(nullptr, "x"), 0);
  EXPECT_EQ(WriteLine(nullptr, "x"), 0);
  EXPECT_TRUE(textFiles.CloseTextFile(file));
  EXPECT_EQ(ReadFileBytes(path), "\r\nDB $FF\r\n");
  EXPECT_EQ(os.writes(), Writes{10});
}

TEST_F(TextFileTest, BufferRules) {
  struct Case {
    const char* what;
    std::int32_t pending;     // bytes written first
    std::int32_t next;        // then a WriteText of this many bytes (0: WriteLine of "")
    Writes before_close;      // system writes after the second write
    std::int32_t free_after;  // free bytes after the second write
  };
  const Case cases[] = {
      {"fits with room to spare", 100, 50, {}, 4096 - 150},
      {"exact fit flushes first", 4000, 96, {4000}, 4096 - 96},
      {"two free before an empty line flushes", 4094, 0, {4094}, 4094},
      {"three free before an empty line joins", 4093, 0, {}, 1},
      {"4096 bytes go out directly after the pending ones", 10, 4096, {10, 4096}, 4096},
      {"5000 bytes go out directly", 0, 5000, {5000}, 4096},
      {"4095 bytes into an empty buffer are kept", 0, 4095, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountingFiles counting;
    TextFileRegistry registry(counting);
    TextFile* file = registry.CreateTextFile(path);
    ASSERT_NE(file, nullptr);
    const std::string first(static_cast<std::size_t>(c.pending), 'a');
    const std::string second(static_cast<std::size_t>(c.next), 'b');
    WriteText(file, first);
    if (c.next == 0) {
      EXPECT_EQ(WriteLine(file, ""), 2);
    } else {
      EXPECT_EQ(WriteText(file, second), c.next);
    }
    EXPECT_EQ(counting.writes(), c.before_close);
    EXPECT_EQ(file->freeBytes(), c.free_after);
    EXPECT_TRUE(registry.CloseTextFile(file));
    EXPECT_EQ(ReadFileBytes(path), first + (c.next == 0 ? std::string("\r\n") : second));
  }
}

TEST_F(TextFileTest, FilesLeftOpenAreWrittenOutOldestFirst) {
  TextFile* first = textFiles.CreateTextFile(path);
  TextFile* second = textFiles.CreateTextFile(dir.File("second.asm"));
  WriteText(first, "12345");
  WriteText(second, "1234567");
  EXPECT_TRUE(textFiles.CloseAllTextFiles());
  EXPECT_EQ(os.writes(), (Writes{5, 7}));
  EXPECT_EQ(ReadFileBytes(path), "12345");
  EXPECT_EQ(ReadFileBytes(dir.File("second.asm")), "1234567");
}

TEST_F(TextFileTest, HighBytesPassUnchanged) {
  std::string all;
  for (int c = 0x80; c <= 0xFF; ++c) all.push_back(static_cast<char>(c));
  TextFile* file = textFiles.CreateTextFile(path);
  WriteLine(file, all);
  EXPECT_TRUE(textFiles.CloseTextFile(file));
  EXPECT_EQ(ReadFileBytes(path), all + "\r\n");
}

TEST_F(TextFileTest, WritesAllocateNothing) {
  TextFile* file = textFiles.CreateTextFile(path);
  const std::string line(37, 'x');
  const long before = allocations;
  for (int i = 0; i < 1000; ++i) {
    WriteText(file, line);
    WriteLine(file, "");
  }
  EXPECT_EQ(allocations - before, 0);
  EXPECT_TRUE(textFiles.CloseTextFile(file));
  // 39 000 bytes in flushes of at most 4095 bytes.
  std::int32_t total = 0;
  for (std::int32_t w : os.writes()) {
    EXPECT_LE(w, 4095);
    total += w;
  }
  EXPECT_EQ(total, 39000);
}

TEST_F(TextFileTest, FailuresAreReportedByClose) {
  struct Case {
    const char* what;
    int broken_write;  // 0: none
    bool short_write;  // the broken write puts half its bytes out instead of failing
    bool close_fails;
  };
  const Case cases[] = {
      {"failed flush", 1, false, false},
      {"short flush", 1, true, false},
      {"failed direct write", 2, false, false},
      {"failed close", 0, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountingFiles counting;
    if (c.broken_write > 0 && c.short_write) counting.ShortenWrite(c.broken_write, 2000);
    if (c.broken_write > 0 && !c.short_write) counting.FailWrite(c.broken_write);
    if (c.close_fails) counting.FailCloses();
    TextFileRegistry registry(counting);
    TextFile* file = registry.CreateTextFile(path);
    WriteText(file, std::string(4000, 'a'));
    WriteText(file, std::string(5000, 'b'));  // flushes 4000, then one direct write
    WriteLine(file, "end");
    EXPECT_FALSE(registry.CloseTextFile(file));
  }
}

TEST_F(TextFileTest, CloseAllReportsAFailureOfAnyFile) {
  os.FailWrite(2);
  WriteText(textFiles.CreateTextFile(path), "fine");
  WriteText(textFiles.CreateTextFile(dir.File("b.asm")), "lost");
  EXPECT_FALSE(textFiles.CloseAllTextFiles());
  EXPECT_EQ(ReadFileBytes(path), "fine");
}

TEST(TextFileDevice, AFullDiskIsReportedByClose) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  CountingFiles os;
  TextFileRegistry textFiles(os);
  TextFile* file = textFiles.CreateTextFile("/dev/full");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(WriteLine(file, ";Disparo"), 10);
  EXPECT_FALSE(textFiles.CloseTextFile(file));
}

// A text longer than any 32-bit count (2^31 + 2049 bytes of a read-only mapping of zero
// pages) goes out whole, in pieces of at most INT32_MAX bytes, after the pending bytes.
TEST(TextFileHuge, ATextBeyondA32BitCountIsWrittenInPieces) {
  const std::size_t size = (std::size_t{1} << 31) + 2049;
  void* zeros = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (zeros == MAP_FAILED) GTEST_SKIP() << "no room for a 2 GiB mapping";
  const std::string_view huge(static_cast<const char*>(zeros), size);
  for (const bool buffered : {true, false}) {
    SCOPED_TRACE(buffered ? "buffered" : "unbuffered");
    CountingFiles os;
    TextFile file(os, os.CreateForWrite("/dev/null"), buffered);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.Write(";"), 1);
    EXPECT_EQ(file.WriteLine(huge), INT32_MAX);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(os.writes(), (Writes{1, INT32_MAX, 2050, 2}));
  }
  munmap(zeros, size);
}

TEST(TextFileUnbuffered, WritesEveryPieceStraightThrough) {
  TempFolder dir;
  CountingFiles os;
  const std::string path = dir.File("raw.asm");
  {
    TextFile file(os, os.CreateForWrite(path.c_str()), false);
    EXPECT_EQ(file.Write("abc"), 3);
    EXPECT_EQ(file.WriteLine("de"), 4);
    EXPECT_TRUE(file.Close());
  }
  EXPECT_EQ(os.writes(), (Writes{3, 2, 2}));
  EXPECT_EQ(ReadFileBytes(path), "abcde\r\n");
}

TEST(TextFileMove, MovedFileKeepsItsPendingBytes) {
  TempFolder dir;
  CountingFiles os;
  const std::string path = dir.File("moved.asm");
  TextFile original(os, os.CreateForWrite(path.c_str()), true);
  original.Write("pending");
  TextFile moved(std::move(original));
  EXPECT_FALSE(original.isOpen());
  EXPECT_TRUE(moved.Close());
  EXPECT_EQ(ReadFileBytes(path), "pending");
}

// A file whose handle stays its owner's: a buffer of the size asked for, Finish writes what
// is pending and keeps the file open, Release hands the handle back unclosed and drops what
// is pending.
TEST(TextFileReleased, FinishWritesAndReleaseGivesTheHandleBack) {
  TempFolder dir;
  CountingFiles os;
  const std::string path = dir.File("kept.asm");
  const OsHandle handle = os.CreateForWrite(path.c_str());
  TextFile file(os, handle, true, 16);
  file.Write("0123456789");
  file.Write("abcdef");  // would fill the 16 bytes: the pending ten go out first
  EXPECT_EQ(os.writes(), (Writes{10}));
  EXPECT_TRUE(file.Finish());
  EXPECT_EQ(os.writes(), (Writes{10, 6}));
  file.Write("dropped");
  EXPECT_EQ(file.Release(), handle);
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(os.closes(), 0);
  EXPECT_TRUE(os.Close(handle));
  EXPECT_EQ(ReadFileBytes(path), "0123456789abcdef");
}

}  // namespace
}  // namespace fx::platform
