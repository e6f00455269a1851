// XML documents held as trees of nodes, loaded from files through Expat.
//
// Texts in the tree are 8-bit: characters up to U+00FF are their ISO-8859-1 bytes
// and line ends inside texts are the file's own. Character data is not a node: it
// is appended to the text of the node that is open when it arrives.
//
// Nodes are borrowed from their document and stay valid until it is freed. A freed
// document's record is kept until FreeAllDocuments, so no later document gets its address
// (see FreeDocument). After FreeAllDocuments no node or document pointer obtained earlier
// may be used; the module itself can load again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_file.hpp"

namespace fx::xml {

// What a node stands for.
enum class XmlNodeKind : std::int16_t {
  DocumentNode = 0,
  ElementNode = 1,
  CommentNode = 2,
  CDataNode = 3,
  DtdNode = 4,
  InstructionNode = 5
};

// Values of XmlDocument::lineEnd.
inline constexpr std::int32_t kLineEndNone = 0;
inline constexpr std::int32_t kLineEndCrLf = 1;
inline constexpr std::int32_t kLineEndLf = 2;
inline constexpr std::int32_t kLineEndCr = 4;

// Error code recorded when no parse buffer or no node record could be had (Expat's own
// out-of-memory code).
inline constexpr std::int32_t kErrorNoMemory = 1;
// Error code recorded when a read delivers nothing before the file size found at opening
// is reached (the file shrank or the read failed); outside Expat's codes. Reading stops,
// the bytes read so far stay parsed as not final, and line and column tell where parsing
// stood.
inline constexpr std::int32_t kErrorFileRead = 1000;
// Error message recorded with kErrorFileRead.
inline constexpr const char* kErrorFileReadMessage = "file ended before its size was read";

struct XmlDocument;
struct XmlArenaBlock;
struct XmlNodeRun;

// One node of a document's tree. Made all zero, then set by the loader.
struct XmlNode {
  // The node under which it stands; none only for the DocumentNode.
  XmlNode* parent = nullptr;
  // The first node under it, of any kind.
  XmlNode* firstChild = nullptr;
  // The node before it under the same parent.
  XmlNode* previousSibling = nullptr;
  // The node after it under the same parent.
  XmlNode* nextSibling = nullptr;
  // Element tag name or instruction target (8-bit); none for the other kinds.
  const char* name = nullptr;
  // Zero-ended 8-bit text, none until the first character arrives: an element's own
  // character data, a comment's or CDATA section's content, an instruction's data, the
  // whitespace outside the root element for the DocumentNode, and for the DtdNode the
  // document type name followed by the internal subset's declarations as written.
  const char* text = nullptr;
  // The document that owns the node.
  XmlDocument* document = nullptr;
  // What the node stands for.
  XmlNodeKind kind = XmlNodeKind::DocumentNode;
  // Loader bookkeeping: 1 while the text grows on the general heap.
  std::uint8_t textGrowing = 0;
  // 1 for an element with attributes (see ElementAttributes).
  std::uint8_t hasAttributes = 0;
  // Bytes stored before the terminating zero; they may hold zero bytes of their own
  // (U+0100, U+0200, ... U+0700 in character data give the byte 0), where the text ends.
  std::uint32_t textLength = 0;
};

// One loaded file. Owns its nodes and all their texts.
struct XmlDocument {
  // The top of the tree, made with the document.
  XmlNode* documentNode = nullptr;
  // The first element made while parsing; none if parsing stopped before a start tag.
  XmlNode* rootElement = nullptr;
  // The file's line end: kLineEndNone, kLineEndCrLf, kLineEndLf or kLineEndCr.
  std::int32_t lineEnd = kLineEndNone;
  // 0 when the whole file parsed; else Expat's error code, kErrorNoMemory or kErrorFileRead.
  std::int32_t errorCode = 0;
  // Expat's current line at the failure.
  std::int32_t errorLine = 0;
  // Expat's current column at the failure, plus one.
  std::int32_t errorColumn = 0;
  // Expat's message for the error code (or kErrorFileReadMessage); empty without error.
  const char* errorMessage = "";
  // Arena blocks that the tree's texts are carved from, newest first.
  XmlArenaBlock* arena = nullptr;
  // Texts too large for the arena, served by the general heap, newest first.
  XmlArenaBlock* heapTexts = nullptr;
  // Runs of node records that the document's nodes come from, newest first.
  XmlNodeRun* nodeRuns = nullptr;
  // Nodes whose text still grows on the general heap.
  std::int64_t growingTexts = 0;
  // Links of the set of live documents.
  XmlDocument* previousAlive = nullptr;
  // Links of the set of live documents; for a freed document, of the records kept.
  XmlDocument* nextAlive = nullptr;
};

// What a load came to.
enum class LoadStatus {
  // The whole input parsed.
  kLoaded,
  // No path, or the file could not be opened.
  kMissing,
  // The input holds no byte.
  kEmpty,
  // No plain file: the system tells no size for it (a folder, a device).
  kFolder,
  // 2^31 bytes or more.
  kTooLarge,
  // A read failed or delivered nothing before the size found at opening (kErrorFileRead).
  kReadError,
  // No memory for the parser, the document or a node (kErrorNoMemory).
  kNoMemory,
  // Not well-formed; the error fields say where and why.
  kParseError
};

// The result of a load: its status, the document when there is one, and where parsing
// stopped when it failed.
struct LoadResult {
  LoadStatus status = LoadStatus::kMissing;
  // The document (LoadFile and LoadBytes only): given whenever parsing began, also when it
  // failed, holding the nodes made before the failure; none otherwise.
  XmlDocument* document = nullptr;
  // True once a root element's start tag was read.
  bool rooted = false;
  // As XmlDocument's fields of the same names: 0 and "" when the whole input parsed.
  std::int32_t errorCode = 0;
  std::int32_t errorLine = 0;
  std::int32_t errorColumn = 0;
  const char* errorMessage = "";
  // The system's words for kMissing, when it gave some.
  std::string reason;

  // True when the whole input parsed.
  explicit operator bool() const { return status == LoadStatus::kLoaded; }
};

// Loads the file through `files`, reading it in pieces: open, size, reads, close.
LoadResult LoadFile(const std::string& path, platform::OsFiles& files);

// Loads a document from bytes in memory, as LoadFile would load a file holding them.
LoadResult LoadBytes(std::string_view bytes);

// Receives each child element of the root element once its subtree is complete.
using ElementVisitor = std::function<void(XmlNode* element)>;

// LoadFile without keeping the tree: each child element of the root element is built
// alone, with the same nodes, texts and links as in the whole tree, handed to `visit` when
// it closes and then released, its memory reused for the next one. Everything else in the
// file (the root's own text, comments and instructions between its children, whatever is
// outside the root element) is parsed but not built. When parsing stops early, the child
// element still open is handed over with what was built of it. The result has no document.
// An exception from `visit` ends the load and reaches the caller.
LoadResult StreamFile(const std::string& path, platform::OsFiles& files,
                      const ElementVisitor& visit);

// StreamFile of bytes in memory.
LoadResult StreamBytes(std::string_view bytes, const ElementVisitor& visit);

// What StreamTexts takes from each child element of the root element.
struct TextQuery {
  // Paths as NodeAtPath takes them, none empty: each of the first 64 gives the text of its
  // element (any further one reads as empty).
  std::vector<std::string> texts;
  // A path, not empty, whose element starts the run: its text and that of every node after
  // it under the same parent, of any kind; empty for no run.
  std::string run;
};

// The texts of one child element of the root element, as its subtree in the whole tree
// holds them; borrowed until the visitor returns.
struct ChildTexts {
  // NodeTextView(NodeAtPath(child, path)) for each of the query's texts, in order.
  std::vector<std::string_view> texts;
  // NodeTextView of each node from NodeAtPath(child, run) on, following NextSibling; none
  // when the run's path finds no element.
  std::vector<std::string_view> run;
};

// Receives the texts of each child element of the root element once it is complete.
using TextsVisitor = std::function<void(const ChildTexts& texts)>;

// StreamFile without nodes: each child element of the root element is read straight from
// the parser's events, keeping only the texts the query asks for, which `visit` gets when
// the child closes (or, when parsing stops early, as far as the child was read). The texts
// and the result are those that StreamFile and a walk of each handed-over subtree would
// give; memory does not grow with the file. An exception from `visit` ends the load and
// reaches the caller.
LoadResult StreamTextsFile(const std::string& path, platform::OsFiles& files,
                           const TextQuery& query, const TextsVisitor& visit);

// StreamTextsFile of bytes in memory.
LoadResult StreamTextsBytes(std::string_view bytes, const TextQuery& query,
                            const TextsVisitor& visit);

// The root element, or none when the document has none or is not alive.
XmlNode* RootElement(const XmlDocument* document);

// The node's first child of any kind; none for none.
XmlNode* FirstChild(const XmlNode* node);

// The next node under the same parent, of any kind; none after the last and for none.
XmlNode* NextSibling(const XmlNode* node);

// The element reached by the "/"-separated element names of `path`, each the first child
// element of exactly that name (case counts); the node itself for an empty path.
XmlNode* NodeAtPath(XmlNode* node, std::string_view path);

// An element's attributes as name, value, name, value, ..., then none; none without any
// and for none.
const char* const* ElementAttributes(const XmlNode* node);

// A copy of the node's whole text, up to its first zero byte; empty for none or no text.
std::string NodeText(const XmlNode* node);

// NodeText without the copy: the text up to its first zero byte, borrowed from the
// document like the node; empty for none or no text.
inline std::string_view NodeTextView(const XmlNode* node) {
  return node != nullptr && node->text != nullptr ? std::string_view(node->text)
                                                  : std::string_view();
}

// Releases a live document with its nodes and texts; nothing for none or a freed one.
// The document's record itself (about a hundred bytes) stays reserved until
// FreeAllDocuments and is never given to a later document, so a stale pointer to it stays
// a freed document: RootElement gives none, FreeDocument does nothing, and its fields read
// as an empty record (no DocumentNode, no root element, errorCode 0, an empty message;
// nextAlive links the kept records). Its nodes, by contrast, go back to the pool and must
// not be used.
void FreeDocument(XmlDocument* document);

// Frees every live document, the records of the freed ones and the node pool; the module
// can be used again afterwards.
void FreeAllDocuments();

}  // namespace fx::xml
