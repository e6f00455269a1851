// The OsFiles contract on the Windows file calls, run under Wine by the tests:
// os_files_contract FOLDER (an existing, empty folder). Exit 0 when every check holds.
#include <cstdio>
#include <string>

#include "platform/os_file.hpp"
#include "support/os_files_contract.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: os_files_contract FOLDER\n");
    return 2;
  }
  const auto failures = fx::test::CheckOsFilesContract(fx::platform::SystemFiles(), argv[1]);
  for (const std::string& failure : failures) std::printf("FAIL: %s\n", failure.c_str());
  std::printf("%s\n", failures.empty() ? "PASS" : "FAILED");
  return failures.empty() ? 0 : 1;
}
