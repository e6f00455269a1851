// The seam of the test file doubles: makes chosen calls fail or fall short and
// records what was asked of the system.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/os_file.hpp"

namespace fx::test {

// Calls are counted from 1 per kind (writes, reads). A double derives from this
// and asks Planned* how much of each call to let through.
class FileFaults {
 public:
  // Room for the records up front, so that recording allocates nothing.
  FileFaults() {
    writes_.reserve(4096);
    reads_.reserve(4096);
  }

  // Makes write number `n` fail (-1) without writing anything.
  void FailWrite(int n) { writeFaults_[n] = kFails; }
  // Lets at most `bytes` bytes of write number `n` through.
  void ShortenWrite(int n, std::int32_t bytes) { writeFaults_[n] = bytes; }
  // Makes read number `n` fail (-1).
  void FailRead(int n) { readFaults_[n] = kFails; }
  // Lets read number `n` deliver at most `bytes` bytes (0: as at the end of the file).
  void ShortenRead(int n, std::int32_t bytes) { readFaults_[n] = bytes; }
  // Lets every read deliver at most `bytes` bytes.
  void LimitReads(std::int32_t bytes) { largestRead_ = bytes; }
  // Makes every Close report failure (the handle is closed all the same).
  void FailCloses() { closeFails_ = true; }
  // Makes Close number `n` report failure (the handle is closed all the same).
  void FailClose(int n) { closeFault_ = n; }
  // Makes Size report `size` for every file.
  void ReportSize(std::int64_t size) { size_ = size; }

  // The byte counts asked of each write, in order.
  const std::vector<std::int32_t>& writes() const { return writes_; }
  // The byte counts asked of each read, in order.
  const std::vector<std::int32_t>& reads() const { return reads_; }
  // Handles opened so far.
  int opens() const { return opens_; }
  // Close calls so far.
  int closes() const { return closes_; }
  // The reason a double gives for a planned failure.
  static constexpr const char* kReason = "planned fault";

 protected:
  static constexpr std::int32_t kFails = -1;

  // Records a write of `count` bytes; the count to pass on, or kFails.
  std::int32_t PlannedWrite(std::int32_t count);
  // Records a read of `count` bytes; the count to pass on, or kFails.
  std::int32_t PlannedRead(std::int32_t count);
  // The size to report instead of the file's own, if any.
  std::optional<std::int64_t> PlannedSize() const { return size_; }
  // Counts an open that gave `handle`.
  void CountOpen(platform::OsHandle handle) {
    planned_ = false;
    if (handle != platform::kNoHandle) ++opens_;
  }
  // Counts a Close whose own result was `closed`; the result to report.
  bool PlannedClose(bool closed) {
    ++closes_;
    const bool planned = closed && (closeFails_ || closes_ == closeFault_);
    planned_ = planned;
    return closed && !planned;
  }
  // True when the last planned call failed by plan rather than by the system.
  bool FailedByPlan() const { return planned_; }

 private:
  std::vector<std::int32_t> writes_;
  std::vector<std::int32_t> reads_;
  std::map<int, std::int32_t> writeFaults_;
  std::map<int, std::int32_t> readFaults_;
  std::int32_t largestRead_ = -1;
  bool closeFails_ = false;
  int closeFault_ = 0;
  std::optional<std::int64_t> size_;
  int opens_ = 0;
  int closes_ = 0;
  bool planned_ = false;
};

}  // namespace fx::test
