#include <cstdlib>

#include "platform/process.hpp"

namespace fx::platform {

void StartProcess() {}

void EndProcess(int code) {
  std::exit(code);
}

}  // namespace fx::platform
