// The contract that every OsFiles backend keeps, as checks that need no test
// framework: the POSIX unit test and the Windows test program both run them.
#pragma once

#include <string>
#include <vector>

#include "platform/os_file.hpp"

namespace fx::test {

// Runs every check through `files` in the existing, empty folder `folder` (no
// trailing separator); the checks that failed, described, in order.
std::vector<std::string> CheckOsFilesContract(platform::OsFiles& files, const std::string& folder);

}  // namespace fx::test
