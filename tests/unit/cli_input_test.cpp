#include "cli/input.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/broken_paths.hpp"
#include "support/memory_files.hpp"
#include "support/temp_folder.hpp"

namespace fx::cli {
namespace {

using fx::test::BrokenPaths;
using fx::test::MemoryFiles;
using fx::test::TempFolder;

// A stream is read up to the limit (2 GiB in the program, lower here) and refused past it.
TEST(OpenInput, StreamsStopAtTheLimit) {
  TempFolder dir;
  const std::string pipe = dir.File("in.fifo");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string bytes = "<FxFile></FxFile>";
  bytes.resize(200000, ' ');  // more than one read
  struct Case {
    std::size_t largest;
    bool loaded;
  };
  for (const Case c : {Case{bytes.size(), true}, Case{bytes.size() - 1, false}}) {
    // The pipe is a stream by its kind; its bytes come from memory under its name.
    MemoryFiles files;
    files.Put(pipe, bytes);
    BrokenPaths paths(BrokenPaths::Fault::kNone);
    const Input input = OpenInput(pipe, files, paths, c.largest);
    EXPECT_EQ(input.error, c.loaded ? "" : "the input is 2 GiB or larger") << c.largest;
    EXPECT_EQ(input.bytes, c.loaded ? bytes : "");
    if (c.loaded) {
      const xml::LoadResult result = StreamInput(input, files, [](xml::XmlNode*) {});
      EXPECT_EQ(result.status, xml::LoadStatus::kLoaded);
      EXPECT_TRUE(result.rooted);
    }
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

}  // namespace
}  // namespace fx::cli
