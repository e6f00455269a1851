#include "fuzz/fuzz_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fx::fuzz {

void Fail(const char* file, int line) {
  std::fprintf(stderr, "property at line %d of %s does not hold\n", line, file);
  std::abort();
}

std::string Bytes::Take(std::size_t count) {
  const std::size_t taken = std::min(count, size_ - at_);
  std::string text(reinterpret_cast<const char*>(data_ + at_), taken);
  at_ += taken;
  return text;
}

}  // namespace fx::fuzz
