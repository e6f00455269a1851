// Tree building shared by the loader: documents, the node pool, the text arena. Not for
// callers outside the XML module, except the test-only pool controls at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xml/convert.hpp"
#include "xml/document.hpp"

namespace fx::xml {

// One block of a document's arena, or one text served by the general heap; its bytes
// follow the header.
struct XmlArenaBlock {
  // The next older block.
  XmlArenaBlock* next;
  // Bytes after the header.
  std::size_t size;
  // Bytes handed out so far.
  std::size_t used;
};

// Records per run of node records.
inline constexpr std::size_t kNodesPerRun = 16384;

// A run of node records: a document takes its records from runs of its own and gives the
// runs back to the pool whole when it is freed.
struct XmlNodeRun {
  // The next older run of the same document, or the next spare run of the pool.
  XmlNodeRun* next;
  // Records handed out from this run.
  std::size_t used;
  alignas(XmlNode) unsigned char records[kNodesPerRun * sizeof(XmlNode)];
};

namespace detail {

// Size of every arena block after the first.
inline constexpr std::size_t kArenaBlockSize = 524288;
// Largest request that the arena serves itself.
inline constexpr std::size_t kArenaLargestRequest = 1024;

// How a piece of parser text is converted when appended.
enum class Conversion { kText, kName };

// Where the tree grows while a document loads; the loader's, not the document's.
struct TreeBuilder {
  // The document being built.
  XmlDocument* document = nullptr;
  // The node that receives character data and new children.
  XmlNode* currentNode = nullptr;
  // The last node closed under the current node, or none.
  XmlNode* lastClosed = nullptr;
  // The current node when its text is being converted straight into the free end of the
  // newest arena block (carved only when the node closes or a child opens); else none.
  XmlNode* tailText = nullptr;
  // Where the current node's text ends and the last byte that it may take (its zero's
  // place, or earlier) without more memory; both none when not known. Set by AppendText
  // and by CloseNode for a parent whose text grows on the heap; cleared when a node opens.
  char* textEnd = nullptr;
  char* textLimit = nullptr;
  // Names stored so far, by a hash of their bytes: a file repeats a few names many times,
  // and each is stored once.
  const char* storedNames[64] = {};
};

// The loader's own memory (documents, node blocks, arena blocks, heap and growing texts):
// the C heap, behind a countdown that tests use to make an allocation fail.
void* Allocate(std::size_t bytes);
// Grows or shrinks a block from Allocate; none (the block kept) when no memory is left.
void* Reallocate(void* block, std::size_t bytes);
// Releases a block from Allocate or Reallocate; nothing for none.
void Release(void* block);

// Makes a live document with its DocumentNode and an arena whose first block holds
// `firstBlockSize` bytes; none when the document or its node cannot be had.
XmlDocument* CreateDocument(std::size_t firstBlockSize);

// Carves `bytes` from the arena (the general heap for large requests or when no block can
// be had), aligned to `alignment`; none when no memory is left.
void* ArenaAllocate(XmlDocument* document, std::size_t bytes, std::size_t alignment);

// Makes a node of `kind` under the current node and makes it current; none when the pool
// has no record left.
XmlNode* OpenNode(TreeBuilder& builder, XmlNodeKind kind);

// Lets the current node's first character data go straight to the free end of the
// newest arena block, through AppendCharacterData; the node's text stays none unless a
// character arrives before it closes or a child opens. For an element whose name and
// attributes are stored.
void OfferTextRoom(TreeBuilder& builder);

// Closes the current node: its text moves into the arena, it becomes the last closed and
// its parent becomes current. Nothing when the current node is the DocumentNode.
void CloseNode(TreeBuilder& builder);

// Appends converted UTF-8 to the current node's text; false (the text unchanged) when no
// memory is left for it.
bool AppendText(TreeBuilder& builder, const char* utf8, std::size_t length, Conversion conversion);

// AppendText of character data: inline while the current node's text has room for the
// converted piece, as it has for the line ends and indents between a parent's children.
inline bool AppendCharacterData(TreeBuilder& builder, const char* utf8, std::size_t length) {
  const auto free = static_cast<std::size_t>(builder.textLimit - builder.textEnd);
  if (length == 0 || length > free / 2) {
    return AppendText(builder, utf8, length, Conversion::kText);
  }
  char* last = ConvertTextInto(utf8, length, builder.document->lineEnd, builder.textEnd);
  *last = '\0';
  builder.currentNode->textLength += static_cast<std::uint32_t>(last - builder.textEnd);
  builder.textEnd = last;
  return true;
}

// ConvertName of a zero-ended UTF-8 text, stored in the arena (once for the same ASCII
// text); none when no memory is left.
const char* StoreName(TreeBuilder& builder, const char* utf8);

// Expat's attribute list (name, value, ..., none) through ConvertName, stored in the arena
// for the element, whose name is stored (nothing for an empty list); false when no memory
// is left.
bool StoreAttributes(TreeBuilder& builder, const char** attributes, XmlNode* element);

// Ends building: a text still growing at the end of the arena is carved there.
void FinishTree(TreeBuilder& builder);

// Empties the document for the next subtree: every node but the DocumentNode and every
// text go, their memory kept for reuse (the newest arena block, the node runs in the pool),
// and the builder starts again at the DocumentNode.
void ResetTree(TreeBuilder& builder);

// Test only: lets the pool hand out at most `limit` node records at a time (-1: no limit).
void SetNodePoolLimit(std::int64_t limit);

// Test only: the blocks of node records that the pool holds.
std::size_t NodePoolBlocks();

// Test only: makes the `n`-th allocation or reallocation from now on (1: the next) fail,
// and with `andLater` every one after it too; 0 lets every one succeed again.
void FailAllocation(std::int64_t n, bool andLater);

// Test only: allocations and reallocations asked for since the last FailAllocation.
std::int64_t AllocationCount();

// Test only: blocks from Allocate and Reallocate not yet released.
std::int64_t LiveBlocks();

}  // namespace detail
}  // namespace fx::xml
