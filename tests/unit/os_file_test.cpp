// The OsFiles contract on this platform's file calls; the Wine tests run the
// same checks on the Windows ones.
#include "platform/os_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/os_files_contract.hpp"
#include "support/temp_folder.hpp"

namespace fx::platform {
namespace {

TEST(OsFiles, SystemFilesKeepTheContract) {
  const fx::test::TempFolder folder;
  EXPECT_EQ(fx::test::CheckOsFilesContract(SystemFiles(), folder.path().string()),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace fx::platform
