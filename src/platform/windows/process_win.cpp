// Process start-up and end on Windows: the run's private heap and ExitProcess.
//
// Global operator new and delete are replaced so that every C++ allocation made
// between StartProcess and EndProcess comes from the private heap; before and
// after it they use the process heap. A small header in front of each block
// names the heap it came from, so a block is always freed into its own heap.
// Once EndProcess has begun, delete does nothing at all: blocks of the private
// heap went with it (their headers are gone too), and whatever still runs while
// the process exits must not touch them.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/process.hpp"

namespace {

// The private heap while the run lives; null before StartProcess and after EndProcess.
HANDLE privateHeap = nullptr;
// Set by EndProcess: from then on nothing is freed.
bool ending = false;

// Written right in front of every block: where it came from.
struct BlockHeader {
  HANDLE heap;
  void* raw;
};

// What operator new must give; HeapAlloc gives only MEMORY_ALLOCATION_ALIGNMENT
// (8 bytes on 32-bit Windows), so blocks are placed at the next multiple.
constexpr std::size_t kAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
constexpr std::size_t kOverhead = sizeof(BlockHeader) + kAlignment - MEMORY_ALLOCATION_ALIGNMENT;
static_assert(kAlignment >= MEMORY_ALLOCATION_ALIGNMENT && kAlignment % alignof(BlockHeader) == 0);

void* Allocate(std::size_t size) noexcept {
  HANDLE heap = privateHeap != nullptr ? privateHeap : GetProcessHeap();
  if (size > static_cast<std::size_t>(-1) - kOverhead) return nullptr;
  void* raw = HeapAlloc(heap, 0, kOverhead + (size == 0 ? 1 : size));
  if (raw == nullptr) return nullptr;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(raw) + sizeof(BlockHeader);
  const std::uintptr_t block = (first + kAlignment - 1) & ~std::uintptr_t{kAlignment - 1};
  auto* header = reinterpret_cast<BlockHeader*>(block) - 1;
  header->heap = heap;
  header->raw = raw;
  return reinterpret_cast<void*>(block);
}

void Release(void* block) noexcept {
  if (block == nullptr || ending) return;
  const BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  HeapFree(header->heap, 0, header->raw);
}

void* AllocateOrThrow(std::size_t size) {
  for (;;) {
    if (void* block = Allocate(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateOrNull(std::size_t size) noexcept {
  try {
    return AllocateOrThrow(size);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new[](std::size_t size) {
  return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void operator delete(void* block) noexcept {
  Release(block);
}
void operator delete[](void* block) noexcept {
  Release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  Release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  Release(block);
}

namespace fx::platform {

void StartProcess() {
  // Without a private heap the run simply allocates from the process heap.
  if (privateHeap == nullptr) privateHeap = HeapCreate(0, 4096, 0);
}

void EndProcess(int code) {
  ending = true;
  if (privateHeap != nullptr) {
    HANDLE heap = privateHeap;
    privateHeap = nullptr;
    HeapDestroy(heap);
  }
  // Straight out: no static destructors or atexit handlers run after the heap is gone.
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace fx::platform
