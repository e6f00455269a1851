#include "conversion/source.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "conversion/effect.hpp"
#include "support/broken_paths.hpp"
#include "support/memory_files.hpp"
#include "support/memory_paths.hpp"
#include "support/temp_folder.hpp"

namespace fx::conversion {
namespace {

using fx::test::BrokenPaths;
using fx::test::MemoryFiles;
using fx::test::MemoryPaths;
using fx::test::TempFolder;

// A stream is read once, up to the limit (2 GiB in the program, lower here), and refused
// past it: held when short, kept in a temporary file when longer, and parsed alike.
TEST(OpenInput, StreamsAreReadOnceUpToTheLimit) {
  const std::string pipe = "in.fifo";
  struct Case {
    std::size_t size;
    std::size_t largest;
    bool loaded;
    bool kept;  // in a temporary file
  };
  const Case cases[] = {{1000, 1000, true, false},
                        {1000, 999, false, false},
                        {kHeldInput, kHeldInput, true, false},
                        {kHeldInput + 1, kHeldInput + 1, true, true},
                        {200000, 200000, true, true},
                        {200000, 199999, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes = "<FxFile></FxFile>";
    bytes.resize(c.size, ' ');
    // The pipe is a stream by its kind; its bytes come from memory under its name, in
    // pieces shorter than the whole.
    MemoryFiles files;
    files.Put(pipe, bytes);
    files.LimitReads(4096);
    MemoryPaths paths(files);
    paths.PutOther(pipe);
    {
      const Input input = OpenInput(pipe, files, paths, c.largest);
      EXPECT_EQ(input.error, c.loaded ? "" : "the input is 2 GiB or larger") << c.largest;
      EXPECT_EQ(input.spool != nullptr, c.kept);
      if (!c.kept) {
        EXPECT_EQ(input.bytes, c.loaded ? bytes : "");
      }
      // The stream opened by name is closed, read whole or not, and so is the temporary
      // file of one refused; that of one kept stays open with the input.
      EXPECT_EQ(files.openHandles(), c.kept ? 1u : 0u);
      EXPECT_EQ(files.closes(), !c.loaded && c.size > kHeldInput ? 2 : 1);
      if (c.loaded) {
        Reading reading;
        const xml::LoadResult result = StreamInput(
            input, files, EffectQuery(), [](const xml::ChildTexts&) {}, reading);
        EXPECT_EQ(result.status, xml::LoadStatus::kLoaded);
        EXPECT_TRUE(result.rooted);
        EXPECT_EQ(reading.bytes, c.size);
      }
    }
    EXPECT_EQ(files.openHandles(), 0u);
  }
}

TEST(OpenInput, FailuresGiveTheSystemsReason) {
  TempFolder dir;
  BrokenPaths paths(BrokenPaths::Fault::kNone);
  MemoryFiles files;
  EXPECT_EQ(OpenInput(dir.File("missing.fx"), files, paths).error,
            "cannot open the file: No such file or directory");
  platform::OsFiles& system = platform::SystemFiles();
  EXPECT_EQ(OpenInput(dir.path().string(), system, paths).error,
            "cannot read the input: Is a directory");
}

// A read that fails is told with the system's reason, a file that ends before its size as
// changed.
TEST(StreamInput, ReadingsRecordFailuresAndBytes) {
  const std::string bytes = "<FxFile><Fx><Name>a</Name></Fx></FxFile>";
  struct Case {
    const char* name;
    int failRead;      // read number to fail, or 0
    int shortenRead;   // read number to deliver nothing, or 0
    const char* text;  // ReadFailureText
  };
  const Case cases[] = {
      {"whole", 0, 0, ""},
      {"read fails", 1, 0, "cannot read the file: planned fault"},
      {"ends early", 0, 1,
       "the file changed while it was read: it ended before the size it had when opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles files;
    files.Put("in.fx", bytes);
    if (c.failRead != 0) files.FailRead(c.failRead);
    if (c.shortenRead != 0) files.ShortenRead(c.shortenRead, 0);
    Input input;
    input.path = "in.fx";
    Reading reading;
    const xml::LoadResult result = StreamInput(
        input, files, EffectQuery(), [](const xml::ChildTexts&) {}, reading);
    EXPECT_EQ(ReadFailureText(result, reading), c.text);
    EXPECT_EQ(reading.failed, c.failRead != 0);
    EXPECT_EQ(reading.bytes, *c.text == '\0' ? bytes.size() : 0u);
    EXPECT_EQ(files.openHandles(), 0u);
  }
}

}  // namespace
}  // namespace fx::conversion
