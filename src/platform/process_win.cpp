// Process start-up and end on Windows: the run's private heap and ExitProcess.
//
// Global operator new and delete are replaced so that every C++ allocation made
// between StartProcess and EndProcess comes from the private heap; before and
// after it they use the process heap. Each block starts with a small header that
// names the heap it came from, so a block is always freed into its own heap.
// Once EndProcess has begun, delete does nothing at all: blocks of the private
// heap went with it (their headers are gone too), and whatever still runs while
// the process exits must not touch them.
#include <windows.h>

#include <cstddef>
#include <new>

#include "platform/process.hpp"

namespace {

// The private heap while the run lives; null before StartProcess and after EndProcess.
HANDLE privateHeap = nullptr;
// Set by EndProcess: from then on nothing is freed.
bool ending = false;

// Keeps the caller's block at the alignment HeapAlloc itself gives.
struct alignas(MEMORY_ALLOCATION_ALIGNMENT) BlockHeader {
  HANDLE heap;
};

void* Allocate(std::size_t size) noexcept {
  HANDLE heap = privateHeap != nullptr ? privateHeap : GetProcessHeap();
  if (size > static_cast<std::size_t>(-1) - sizeof(BlockHeader)) return nullptr;
  void* raw = HeapAlloc(heap, 0, sizeof(BlockHeader) + (size == 0 ? 1 : size));
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->heap = heap;
  return header + 1;
}

void Release(void* block) noexcept {
  if (block == nullptr || ending) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  HeapFree(header->heap, 0, header);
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
