// Documents, the node pool shared by all of them, the text arena, navigation and freeing.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#include "xml/convert.hpp"
#include "xml/document.hpp"
#include "xml/tree.hpp"

namespace fx::xml {
namespace {

// ---- Allocation --------------------------------------------------------------------------

struct AllocationSeam {
  std::int64_t count = 0;
  std::int64_t failAt = 0;
  bool andLater = false;
};

AllocationSeam seam;
// Blocks handed out and not yet released, for the tests' leak checks.
std::int64_t liveBlocks = 0;

// Counts the allocation and tells whether the seam makes it fail.
bool AllocationFails() {
  ++seam.count;
  if (seam.failAt <= 0) return false;
  return seam.count == seam.failAt || (seam.andLater && seam.count > seam.failAt);
}

}  // namespace

namespace detail {

void* Allocate(std::size_t bytes) {
  void* block = AllocationFails() ? nullptr : std::malloc(bytes);
  if (block != nullptr) ++liveBlocks;
  return block;
}

void* Reallocate(void* block, std::size_t bytes) {
  if (block == nullptr) return Allocate(bytes);
  return AllocationFails() ? nullptr : std::realloc(block, bytes);
}

void Release(void* block) {
  if (block == nullptr) return;
  --liveBlocks;
  std::free(block);
}

}  // namespace detail

namespace {

using detail::Allocate;
using detail::Reallocate;
using detail::Release;

// ---- Node pool -------------------------------------------------------------------------

// Files of millions of elements hold one record per element: keep it at seven pointers and
// eight bytes (a cache line on 64-bit systems).
static_assert(sizeof(XmlNode) <= 7 * sizeof(void*) + 8, "node record grew");

struct NodePool {
  // Runs given back whole by freed documents, for the next ones.
  XmlNodeRun* spare = nullptr;
  // Runs allocated, in documents or spare.
  std::size_t blockCount = 0;
  std::int64_t handedOut = 0;
  std::int64_t limit = -1;
};

NodePool pool;

// A zeroed node record for `document`, from its newest run of records, or none.
inline XmlNode* TakeNode(XmlDocument* document) {
  if (pool.limit >= 0 && pool.handedOut >= pool.limit) return nullptr;
  XmlNodeRun* run = document->nodeRuns;
  if (run == nullptr || run->used == kNodesPerRun) {
    run = pool.spare;
    if (run != nullptr) {
      pool.spare = run->next;
    } else {
      run = static_cast<XmlNodeRun*>(Allocate(sizeof(XmlNodeRun)));
      if (run == nullptr) return nullptr;
      ++pool.blockCount;
    }
    run->next = document->nodeRuns;
    run->used = 0;
    document->nodeRuns = run;
  }
  void* slot = run->records + run->used * sizeof(XmlNode);
  ++run->used;
  ++pool.handedOut;
  return new (slot) XmlNode{};
}

// The document's runs go back to the pool whole, with every record in them.
void GiveBackRuns(XmlDocument* document) {
  while (XmlNodeRun* run = document->nodeRuns) {
    document->nodeRuns = run->next;
    pool.handedOut -= static_cast<std::int64_t>(run->used);
    run->next = pool.spare;
    pool.spare = run;
  }
}

void ReleasePool() {
  while (pool.spare != nullptr) {
    XmlNodeRun* next = pool.spare->next;
    Release(pool.spare);
    pool.spare = next;
  }
  pool.blockCount = 0;
  pool.handedOut = 0;
}

// ---- Set of live documents -------------------------------------------------------------

XmlDocument* liveDocuments = nullptr;
// Records of freed documents, linked through nextAlive. They are kept, not released, until
// FreeAllDocuments: the allocator would give the same address to a later document, and a
// stale pointer to a freed one would then be taken for it.
XmlDocument* retiredDocuments = nullptr;

bool IsAlive(const XmlDocument* document) {
  for (const XmlDocument* alive = liveDocuments; alive != nullptr; alive = alive->nextAlive) {
    if (alive == document) return true;
  }
  return false;
}

void Register(XmlDocument* document) {
  document->nextAlive = liveDocuments;
  if (liveDocuments != nullptr) liveDocuments->previousAlive = document;
  liveDocuments = document;
}

void Unregister(XmlDocument* document) {
  if (document->previousAlive != nullptr) {
    document->previousAlive->nextAlive = document->nextAlive;
  } else {
    liveDocuments = document->nextAlive;
  }
  if (document->nextAlive != nullptr) document->nextAlive->previousAlive = document->previousAlive;
  document->previousAlive = document->nextAlive = nullptr;
}

// ---- Arena -----------------------------------------------------------------------------

static_assert(sizeof(XmlArenaBlock) % alignof(void*) == 0,
              "arena bytes must start aligned for pointers");

unsigned char* BlockBytes(XmlArenaBlock* block) {
  return reinterpret_cast<unsigned char*>(block + 1);
}

XmlArenaBlock* NewBlock(std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() - sizeof(XmlArenaBlock)) return nullptr;
  auto* block = static_cast<XmlArenaBlock*>(Allocate(sizeof(XmlArenaBlock) + size));
  if (block == nullptr) return nullptr;
  block->next = nullptr;
  block->size = size;
  block->used = 0;
  return block;
}

// Carves from `block` when the request fits; none otherwise.
void* CarveFrom(XmlArenaBlock* block, std::size_t bytes, std::size_t alignment) {
  const std::size_t start = (block->used + alignment - 1) / alignment * alignment;
  if (start > block->size || block->size - start < bytes) return nullptr;
  block->used = start + bytes;
  return BlockBytes(block) + start;
}

void* HeapText(XmlDocument* document, std::size_t bytes) {
  XmlArenaBlock* block = NewBlock(bytes);
  if (block == nullptr) return nullptr;
  block->used = bytes;
  block->next = document->heapTexts;
  document->heapTexts = block;
  return BlockBytes(block);
}

void ReleaseBlocks(XmlArenaBlock* block) {
  while (block != nullptr) {
    XmlArenaBlock* next = block->next;
    Release(block);
    block = next;
  }
}

// ---- Growing texts ---------------------------------------------------------------------

// Precedes the bytes of a text that grows on the general heap while its node is open.
struct GrowingText {
  std::size_t capacity;  // bytes after the header, terminating zero included
  std::size_t reserved;  // keeps the text bytes aligned like the header
};

GrowingText* GrowingHeader(const XmlNode* node) {
  return reinterpret_cast<GrowingText*>(const_cast<char*>(node->text)) - 1;
}

void ReleaseGrowingText(XmlNode* node) {
  if (node->textGrowing == 0) return;
  --node->document->growingTexts;
  Release(GrowingHeader(node));
  node->text = nullptr;
  node->textLength = 0;
  node->textGrowing = 0;
}

// Room for `length` bytes and the terminating zero in the node's growing text; the text's
// bytes so far are kept. False when no memory is left.
bool Reserve(XmlNode* node, std::size_t length) {
  const std::size_t needed = length + 1;
  GrowingText* header = node->textGrowing != 0 ? GrowingHeader(node) : nullptr;
  if (header != nullptr && header->capacity >= needed) return true;
  // On 32-bit systems a text near 4 GiB cannot be had at all.
  constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max() - sizeof(GrowingText);
  if (needed == 0 || needed > kLargest) return false;
  // A parent's text between its children grows by a line end and an indent per child:
  // it starts with room for a few dozen and doubles.
  constexpr std::size_t kFirstCapacity = 256;
  std::size_t capacity = header == nullptr && needed < kFirstCapacity ? kFirstCapacity : needed;
  if (header != nullptr && header->capacity <= kLargest / 2 && header->capacity * 2 > capacity) {
    capacity = header->capacity * 2;
  }
  void* grown = nullptr;
  if (header != nullptr) {
    grown = Reallocate(header, sizeof(GrowingText) + capacity);
    if (grown == nullptr && capacity > needed) {
      capacity = needed;
      grown = Reallocate(header, sizeof(GrowingText) + capacity);
    }
    if (grown == nullptr) return false;
  } else {
    grown = Allocate(sizeof(GrowingText) + capacity);
    if (grown == nullptr) return false;
    ++node->document->growingTexts;
    // A text already moved to the arena (a closed node) is carried over.
    if (node->text != nullptr) {
      std::memcpy(static_cast<GrowingText*>(grown) + 1, node->text, node->textLength);
    }
  }
  auto* fresh = static_cast<GrowingText*>(grown);
  fresh->capacity = capacity;
  fresh->reserved = 0;
  node->text = reinterpret_cast<const char*>(fresh + 1);
  node->textGrowing = 1;
  return true;
}

// Lets AppendCharacterData fill the current node's text up to `capacity` bytes from its
// start, its zero included, and never past the longest text that textLength can count.
void SetTextCursor(detail::TreeBuilder& builder, XmlNode* node, std::size_t capacity) {
  constexpr std::size_t kLongest = std::numeric_limits<std::uint32_t>::max() - 1;
  char* text = const_cast<char*>(node->text);
  builder.textEnd = text + node->textLength;
  builder.textLimit = text + (capacity - 1 < kLongest ? capacity - 1 : kLongest);
}

// Carves the text that grows at the free end of the newest arena block, with its zero.
// A text offered by OfferTextRoom that got no character is none again.
void SealTailText(detail::TreeBuilder& builder) {
  XmlNode* node = builder.tailText;
  if (node == nullptr) return;
  if (node->textLength == 0) {
    node->text = nullptr;
  } else {
    builder.document->arena->used += std::size_t{node->textLength} + 1;
  }
  builder.tailText = nullptr;
}

// ---- Freeing ---------------------------------------------------------------------------

// Releases the texts still growing on the heap in the tree under and including `top`,
// without recursion: children are unhooked on the way down. The records themselves go
// back with their runs.
void ReleaseGrowingTexts(XmlNode* top) {
  XmlNode* node = top;
  while (node != nullptr) {
    if (node->firstChild != nullptr) {
      XmlNode* child = node->firstChild;
      node->firstChild = nullptr;
      node = child;
      continue;
    }
    XmlNode* next = node == top                    ? nullptr
                    : node->nextSibling != nullptr ? node->nextSibling
                                                   : node->parent;
    ReleaseGrowingText(node);
    node = next;
  }
}

}  // namespace

// ---- Building ----------------------------------------------------------------------------

namespace detail {

XmlDocument* CreateDocument(std::size_t firstBlockSize) {
  void* memory = Allocate(sizeof(XmlDocument));
  if (memory == nullptr) return nullptr;
  auto* document = new (memory) XmlDocument{};
  Register(document);
  XmlNode* node = TakeNode(document);
  if (node == nullptr) {
    Unregister(document);
    document->~XmlDocument();
    Release(document);
    return nullptr;
  }
  node->kind = XmlNodeKind::DocumentNode;
  node->document = document;
  document->documentNode = node;
  document->arena = NewBlock(firstBlockSize);
  return document;
}

void* ArenaAllocate(XmlDocument* document, std::size_t bytes, std::size_t alignment) {
  if (bytes > kArenaLargestRequest) return HeapText(document, bytes);
  if (document->arena != nullptr) {
    if (void* carved = CarveFrom(document->arena, bytes, alignment)) return carved;
  }
  XmlArenaBlock* block = NewBlock(kArenaBlockSize);
  if (block == nullptr) return HeapText(document, bytes);
  block->next = document->arena;
  document->arena = block;
  return CarveFrom(block, bytes, alignment);
}

XmlNode* OpenNode(TreeBuilder& builder, XmlNodeKind kind) {
  // The child's name comes next in the arena.
  SealTailText(builder);
  builder.textEnd = builder.textLimit = nullptr;
  XmlDocument* document = builder.document;
  XmlNode* node = TakeNode(document);
  if (node == nullptr) return nullptr;
  node->kind = kind;
  node->document = document;
  node->parent = builder.currentNode;
  if (builder.lastClosed != nullptr) {
    builder.lastClosed->nextSibling = node;
    node->previousSibling = builder.lastClosed;
  } else {
    builder.currentNode->firstChild = node;
  }
  builder.currentNode = node;
  builder.lastClosed = nullptr;
  if (kind == XmlNodeKind::ElementNode && document->rootElement == nullptr) {
    document->rootElement = node;
  }
  return node;
}

void OfferTextRoom(TreeBuilder& builder) {
  XmlArenaBlock* block = builder.document->arena;
  if (block == nullptr || block->size - block->used < 2) return;
  XmlNode* node = builder.currentNode;
  node->text = reinterpret_cast<const char*>(BlockBytes(block) + block->used);
  builder.tailText = node;
  SetTextCursor(builder, node, block->size - block->used);
}

void CloseNode(TreeBuilder& builder) {
  XmlNode* node = builder.currentNode;
  if (node == nullptr || node->parent == nullptr) return;
  if (builder.tailText == node) {
    SealTailText(builder);
  } else if (node->textGrowing != 0) {
    // Without room in the arena or the heap the growing copy simply stays the text.
    if (void* copy = ArenaAllocate(builder.document, std::size_t{node->textLength} + 1, 1)) {
      std::memcpy(copy, node->text, std::size_t{node->textLength} + 1);
      Release(GrowingHeader(node));
      --builder.document->growingTexts;
      node->text = static_cast<const char*>(copy);
      node->textGrowing = 0;
    }
  }
  builder.lastClosed = node;
  XmlNode* parent = node->parent;
  builder.currentNode = parent;
  if (parent->textGrowing != 0) {
    SetTextCursor(builder, parent, GrowingHeader(parent)->capacity);
  } else {
    builder.textEnd = builder.textLimit = nullptr;
  }
}

bool AppendText(TreeBuilder& builder, const char* utf8, std::size_t length, Conversion conversion) {
  if (length == 0) return true;
  XmlNode* node = builder.currentNode;
  const bool text = conversion == Conversion::kText;
  // One pass into room for the longest result: a converted text is at most twice its
  // UTF-8 (each LF may become CR LF), a converted name at most as long.
  const std::size_t room = text ? 2 * length : length;
  // textLength is 32 bits. A file under 2 GiB never outgrows it (each byte gives at most
  // two), but a text that could is refused like one that finds no memory.
  constexpr std::size_t kLongest = std::numeric_limits<std::uint32_t>::max() - 1;
  if (length > kLongest / 2 || room > kLongest - node->textLength) return false;
  const std::size_t needed = node->textLength + room;
  if (node->textGrowing != 0) {
    // The line ends and indents between a parent's children land here: most find room.
    if (GrowingHeader(node)->capacity <= needed && !Reserve(node, needed)) return false;
  } else {
    XmlArenaBlock* block = builder.document->arena;
    if ((node->text == nullptr || builder.tailText == node) && block != nullptr &&
        block->size - block->used > needed) {
      // A text that has had no child in between grows at the free end of the arena,
      // converted straight into its final place.
      node->text = reinterpret_cast<const char*>(BlockBytes(block) + block->used);
      builder.tailText = node;
    } else {
      // Out of room there, or a text resumed after a child: it grows on the general heap,
      // taking its bytes so far along.
      if (!Reserve(node, needed)) return false;
      if (builder.tailText == node) builder.tailText = nullptr;
    }
  }
  char* end = const_cast<char*>(node->text) + node->textLength;
  char* last = text ? ConvertTextInto(utf8, length, builder.document->lineEnd, end)
                    : end + ConvertName(utf8, length, end);
  *last = '\0';
  node->textLength += static_cast<std::uint32_t>(last - end);
  if (node->textGrowing != 0) {
    SetTextCursor(builder, node, GrowingHeader(node)->capacity);
  } else {
    // At the free end of the arena, which nothing else carves from while the node is open.
    XmlArenaBlock* block = builder.document->arena;
    SetTextCursor(builder, node, block->size - (block->used));
  }
  return true;
}

const char* StoreName(TreeBuilder& builder, const char* utf8) {
  if (utf8 == nullptr) return nullptr;
  XmlDocument* document = builder.document;
  // A file repeats a few names: the slot is picked by the first two bytes and the stored
  // name compared in the same pass that would measure the new one.
  const auto first = static_cast<unsigned char>(utf8[0]);
  const std::size_t slot = (first * 31u + (first != 0 ? static_cast<unsigned char>(utf8[1]) : 0u)) %
                           std::size(builder.storedNames);
  if (const char* stored = builder.storedNames[slot]) {
    for (std::size_t i = 0; stored[i] == utf8[i]; ++i) {
      if (stored[i] == '\0') return stored;
    }
  }
  // Otherwise one pass for the length and whether every byte is ASCII, which ConvertName
  // keeps as it is: such a name is remembered in its slot.
  std::size_t length = 0;
  unsigned bits = 0;
  for (; utf8[length] != '\0'; ++length) bits |= static_cast<unsigned char>(utf8[length]);
  if (bits < 0x80 && length > 0) {
    auto* copy = static_cast<char*>(ArenaAllocate(document, length + 1, 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, utf8, length + 1);
    builder.storedNames[slot] = copy;
    return copy;
  }
  const std::size_t converted = ConvertName(utf8, length, nullptr);
  auto* stored = static_cast<char*>(ArenaAllocate(document, converted + 1, 1));
  if (stored == nullptr) return nullptr;
  ConvertName(utf8, length, stored);
  stored[converted] = '\0';
  return stored;
}

bool StoreAttributes(TreeBuilder& builder, const char** attributes, XmlNode* element) {
  if (attributes == nullptr || attributes[0] == nullptr) return true;
  std::size_t count = 0;
  while (attributes[count] != nullptr) ++count;
  // The list's address goes just before a copy of the element's name, where
  // ElementAttributes finds it: the node record keeps no field for the few elements that
  // have attributes.
  const std::size_t nameBytes = std::strlen(element->name) + 1;
  auto* named = static_cast<char*>(
      ArenaAllocate(builder.document, sizeof(const char**) + nameBytes, alignof(const char**)));
  if (named == nullptr) return false;
  auto** list = static_cast<const char**>(
      ArenaAllocate(builder.document, (count + 1) * sizeof(const char*), alignof(const char*)));
  if (list == nullptr) return false;
  for (std::size_t i = 0; i <= count; ++i) list[i] = nullptr;
  // The list is linked before its texts, so that a failure leaves a shorter, ended list.
  std::memcpy(named, &list, sizeof list);
  std::memcpy(named + sizeof list, element->name, nameBytes);
  element->name = named + sizeof list;
  element->hasAttributes = 1;
  for (std::size_t i = 0; i < count; ++i) {
    list[i] = StoreName(builder, attributes[i]);
    if (list[i] == nullptr) {
      // Names and values come in pairs: a name without its value is dropped.
      if (i % 2 == 1) list[i - 1] = nullptr;
      return false;
    }
  }
  return true;
}

void FinishTree(TreeBuilder& builder) {
  SealTailText(builder);
}

void ResetTree(TreeBuilder& builder) {
  XmlDocument* document = builder.document;
  XmlNode* top = document->documentNode;
  if (document->growingTexts != 0) ReleaseGrowingTexts(top);
  // The DocumentNode was the first record of the oldest run: that run stays, holding it.
  XmlNodeRun* oldest = document->nodeRuns;
  while (oldest->next != nullptr) oldest = oldest->next;
  while (document->nodeRuns != oldest) {
    XmlNodeRun* run = document->nodeRuns;
    document->nodeRuns = run->next;
    pool.handedOut -= static_cast<std::int64_t>(run->used);
    run->next = pool.spare;
    pool.spare = run;
  }
  pool.handedOut -= static_cast<std::int64_t>(oldest->used - 1);
  oldest->used = 1;
  // The newest arena block is the largest: it stays, emptied; the older ones go.
  if (XmlArenaBlock* newest = document->arena) {
    ReleaseBlocks(newest->next);
    newest->next = nullptr;
    newest->used = 0;
  }
  ReleaseBlocks(document->heapTexts);
  document->heapTexts = nullptr;
  *top = XmlNode{};
  top->document = document;
  document->rootElement = nullptr;
  builder = TreeBuilder{};
  builder.document = document;
  builder.currentNode = top;
}

void SetNodePoolLimit(std::int64_t limit) {
  pool.limit = limit;
}

std::size_t NodePoolBlocks() {
  return pool.blockCount;
}

void FailAllocation(std::int64_t n, bool andLater) {
  seam = AllocationSeam{0, n, andLater};
}

std::int64_t AllocationCount() {
  return seam.count;
}

std::int64_t LiveBlocks() {
  return liveBlocks;
}

}  // namespace detail

// ---- Navigation ------------------------------------------------------------------------

XmlNode* RootElement(const XmlDocument* document) {
  return document != nullptr && IsAlive(document) ? document->rootElement : nullptr;
}

XmlNode* FirstChild(const XmlNode* node) {
  return node != nullptr ? node->firstChild : nullptr;
}

XmlNode* NextSibling(const XmlNode* node) {
  return node != nullptr ? node->nextSibling : nullptr;
}

XmlNode* NodeAtPath(XmlNode* node, std::string_view path) {
  if (path.empty()) return node;
  XmlNode* current = node;
  std::size_t start = 0;
  for (;;) {
    if (current == nullptr) return nullptr;
    const std::size_t slash = path.find('/', start);
    const std::string_view name = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    XmlNode* found = nullptr;
    for (XmlNode* child = current->firstChild; child != nullptr; child = child->nextSibling) {
      if (child->kind == XmlNodeKind::ElementNode && child->name != nullptr &&
          std::string_view(child->name) == name) {
        found = child;
        break;
      }
    }
    if (found == nullptr) return nullptr;
    current = found;
    if (slash == std::string_view::npos) return current;
    start = slash + 1;
  }
}

const char* const* ElementAttributes(const XmlNode* node) {
  if (node == nullptr || node->hasAttributes == 0) return nullptr;
  const char* const* list = nullptr;
  std::memcpy(&list, node->name - sizeof list, sizeof list);
  return list;
}

std::string NodeText(const XmlNode* node) {
  // A text ends at its first zero byte, which U+0100, U+0200 ... U+0700 in character
  // data give: what follows it is not part of the text.
  return std::string(NodeTextView(node));
}

// ---- Freeing -----------------------------------------------------------------------------

void FreeDocument(XmlDocument* document) {
  if (document == nullptr || !IsAlive(document)) return;
  // The DocumentNode's text after the root element is never moved; any other growing
  // text is left by a load that failed or found no memory to move it.
  ReleaseGrowingText(document->documentNode);
  if (document->growingTexts != 0) ReleaseGrowingTexts(document->documentNode);
  GiveBackRuns(document);
  ReleaseBlocks(document->arena);
  ReleaseBlocks(document->heapTexts);
  Unregister(document);
  // The record reads as an empty document from now on and keeps its address to itself.
  *document = XmlDocument{};
  document->nextAlive = retiredDocuments;
  retiredDocuments = document;
}

void FreeAllDocuments() {
  while (liveDocuments != nullptr) FreeDocument(liveDocuments);
  while (XmlDocument* retired = retiredDocuments) {
    retiredDocuments = retired->nextAlive;
    retired->~XmlDocument();
    Release(retired);
  }
  ReleasePool();
}

}  // namespace fx::xml
