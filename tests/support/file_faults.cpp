#include "support/file_faults.hpp"

#include <algorithm>

namespace fx::test {
namespace {

// The count that a planned fault lets through of `count`; kFails stays kFails.
std::int32_t Apply(const std::map<int, std::int32_t>& faults, std::size_t number,
                   std::int32_t count) {
  const auto found = faults.find(static_cast<int>(number));
  if (found == faults.end() || count < 0) return count;
  return found->second < 0 ? found->second : std::min(count, found->second);
}

}  // namespace

std::int32_t FileFaults::PlannedWrite(std::int32_t count) {
  writes_.push_back(count);
  const std::int32_t planned = Apply(writeFaults_, writes_.size(), count);
  planned_ = planned == kFails && count >= 0;
  return planned;
}

std::int32_t FileFaults::PlannedRead(std::int32_t count) {
  reads_.push_back(count);
  const std::int32_t planned = Apply(readFaults_, reads_.size(), count);
  planned_ = planned == kFails && count >= 0;
  return largestRead_ >= 0 && planned > largestRead_ ? largestRead_ : planned;
}

}  // namespace fx::test
