// What every fuzz harness shares: ending a run as a finding, and reading the input in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fx::fuzz {

// Ends the run as a finding, saying which property failed; libFuzzer keeps the input.
[[noreturn]] void Fail(const char* file, int line);

// Reads the fuzzer's bytes in order; zeros once they are used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // The next byte, or 0.
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  // The next `count` bytes as text, fewer when the input ends first.
  std::string Take(std::size_t count);
  // True while bytes are left.
  bool Left() const { return at_ < size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fx::fuzz

// A property of the run: when it does not hold, the run ends as a finding naming its line.
#define Require(holds) ((holds) ? void() : ::fx::fuzz::Fail(__FILE__, __LINE__))
