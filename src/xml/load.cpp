// Reading a file into a document: the file goes into Expat's own buffer in pieces and
// Expat's events build the tree.
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <string>

#include "xml/convert.hpp"
#include "xml/document.hpp"
#include "xml/parser.hpp"
#include "xml/tree.hpp"

namespace fx::xml {
namespace {

using detail::Conversion;

// Bytes read and parsed at a time.
constexpr std::int32_t kPieceSize = 16384;

// Everything a load works with besides the document it builds.
struct Loader {
  // Where the tree grows.
  detail::TreeBuilder tree;
  // The Expat parser.
  XML_Parser parser = nullptr;
  // Set once a node record, name or text could not be had; later events are ignored.
  bool buildFailed = false;
  // With a visitor the loader streams: only the subtrees of the root's child elements are
  // built, one at a time.
  const ElementVisitor* visit = nullptr;
  // Elements open while streaming.
  std::int32_t depth = 0;
  // True once the root element's start tag was read.
  bool rooted = false;
  // True while a child element of the root is open and not yet handed over.
  bool childOpen = false;
  // What the visitor threw, for the caller once the parser is out of the way.
  std::exception_ptr thrown;
};

// While streaming, events outside the root's child elements build nothing.
bool Outside(const Loader& loader) {
  return loader.visit != nullptr && loader.depth < 2;
}

// Hands the finished child element to the visitor and empties the tree for the next one.
// Expat is C: an exception must not cross it, so it is kept and parsing stops.
void HandOver(Loader& loader) {
  loader.childOpen = false;
  detail::FinishTree(loader.tree);
  try {
    (*loader.visit)(loader.tree.document->documentNode->firstChild);
  } catch (...) {
    loader.thrown = std::current_exception();
    loader.buildFailed = true;
    if (loader.parser != nullptr) XML_StopParser(loader.parser, XML_FALSE);
  }
  detail::ResetTree(loader.tree);
}

Loader& LoaderOf(void* userData) {
  return *static_cast<Loader*>(userData);
}

std::int32_t ToInt32(XML_Size value) {
  constexpr auto kLargest = static_cast<XML_Size>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::min(value, kLargest));
}

void RecordFailure(const Loader& loader, std::int32_t code, const char* message) {
  XmlDocument* document = loader.tree.document;
  document->errorCode = code;
  document->errorLine = ToInt32(XML_GetCurrentLineNumber(loader.parser));
  document->errorColumn = ToInt32(XML_GetCurrentColumnNumber(loader.parser) + 1);
  document->errorMessage = message != nullptr ? message : "";
}

void RecordExpatFailure(const Loader& loader, std::int32_t code) {
  RecordFailure(loader, code, XML_ErrorString(static_cast<XML_Error>(code)));
}

// Without memory for a node record, a name or a text the failure is recorded like a
// missing parse buffer and every later event is ignored, so the tree stays as built and
// nothing is left out unnoticed.
void NoMemory(Loader& loader) {
  loader.buildFailed = true;
  RecordExpatFailure(loader, kErrorNoMemory);
}

// Makes a node under the current one; false when no record could be had.
bool Open(Loader& loader, XmlNodeKind kind) {
  if (detail::OpenNode(loader.tree, kind) != nullptr) return true;
  NoMemory(loader);
  return false;
}

void Append(Loader& loader, const XML_Char* data, std::size_t length, Conversion conversion) {
  if (data != nullptr && !detail::AppendText(loader.tree, data, length, conversion)) {
    NoMemory(loader);
  }
}

std::size_t LengthOf(const XML_Char* text) {
  return text != nullptr ? std::strlen(text) : 0;
}

void XMLCALL OnStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed) return;
  if (loader.visit != nullptr) {
    loader.rooted = true;
    if (++loader.depth < 2) return;
    if (loader.depth == 2) loader.childOpen = true;
  }
  if (!Open(loader, XmlNodeKind::ElementNode)) return;
  XmlNode* element = loader.tree.currentNode;
  element->name = detail::StoreName(loader.tree, name);
  // Most elements have no attributes: the call is saved for them.
  const bool hasAttributes = attributes != nullptr && attributes[0] != nullptr;
  if (element->name == nullptr ||
      (hasAttributes && !detail::StoreAttributes(loader.tree, attributes, element))) {
    return NoMemory(loader);
  }
  detail::OfferTextRoom(loader.tree);
}

void XMLCALL OnEndElement(void* userData, const XML_Char* /*name*/) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed) return;
  if (loader.visit == nullptr) return detail::CloseNode(loader.tree);
  const std::int32_t depth = loader.depth--;
  if (depth < 2) return;
  detail::CloseNode(loader.tree);
  if (depth == 2) HandOver(loader);
}

void XMLCALL OnCharacterData(void* userData, const XML_Char* data, int length) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || length <= 0 || Outside(loader)) return;
  if (!detail::AppendCharacterData(loader.tree, data, static_cast<std::size_t>(length))) {
    NoMemory(loader);
  }
}

// Everything without a handler of its own arrives here as the file's raw text, internal
// entity references included (they are not expanded).
void XMLCALL OnDefault(void* userData, const XML_Char* data, int length) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || length <= 0 || Outside(loader)) return;
  Append(loader, data, static_cast<std::size_t>(length), Conversion::kName);
}

void XMLCALL OnComment(void* userData, const XML_Char* data) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || Outside(loader) || !Open(loader, XmlNodeKind::CommentNode)) return;
  Append(loader, data, LengthOf(data), Conversion::kText);
  if (!loader.buildFailed) detail::CloseNode(loader.tree);
}

void XMLCALL OnStartCdata(void* userData) {
  Loader& loader = LoaderOf(userData);
  if (!loader.buildFailed && !Outside(loader)) Open(loader, XmlNodeKind::CDataNode);
}

void XMLCALL OnEndCdata(void* userData) {
  Loader& loader = LoaderOf(userData);
  // A CDATA section holds no element: it ends at the depth it started.
  if (!loader.buildFailed && !Outside(loader)) detail::CloseNode(loader.tree);
}

void XMLCALL OnInstruction(void* userData, const XML_Char* target, const XML_Char* data) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || Outside(loader) || !Open(loader, XmlNodeKind::InstructionNode)) return;
  loader.tree.currentNode->name = detail::StoreName(loader.tree, target);
  if (loader.tree.currentNode->name == nullptr) return NoMemory(loader);
  Append(loader, data, LengthOf(data), Conversion::kText);
  if (!loader.buildFailed) detail::CloseNode(loader.tree);
}

// The DtdNode's text starts with the document type name; an internal subset keeps the node
// current, so its declarations are appended as written.
void XMLCALL OnStartDoctype(void* userData, const XML_Char* doctypeName,
                            const XML_Char* /*systemId*/, const XML_Char* /*publicId*/,
                            int hasInternalSubset) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || Outside(loader) || !Open(loader, XmlNodeKind::DtdNode)) return;
  Append(loader, doctypeName, LengthOf(doctypeName), Conversion::kName);
  if (hasInternalSubset == 0 && !loader.buildFailed) detail::CloseNode(loader.tree);
}

void XMLCALL OnEndDoctype(void* userData) {
  Loader& loader = LoaderOf(userData);
  if (!loader.buildFailed && !Outside(loader) &&
      loader.tree.currentNode->kind == XmlNodeKind::DtdNode) {
    detail::CloseNode(loader.tree);
  }
}

// The XML declaration adds nothing to the tree; the handler keeps it from the default one.
void XMLCALL OnXmlDeclaration(void* /*userData*/, const XML_Char* /*version*/,
                              const XML_Char* /*encoding*/, int /*standalone*/) {}

// Where a load takes its bytes from: a file through OsFiles, or bytes in memory.
class Source {
 public:
  virtual ~Source() = default;
  // Opens the input and tells its size; a status other than kLoaded when it cannot.
  virtual LoadStatus Open(std::int64_t& size, std::string& reason) = 0;
  // Reads up to `count` bytes; the number read, 0 or less when none could be.
  virtual std::int32_t Read(void* bytes, std::int32_t count) = 0;
  // Ends the reading.
  virtual void Close() {}
};

class FileSource final : public Source {
 public:
  FileSource(const std::string& path, platform::OsFiles& files) : path_(path), files_(files) {}
  LoadStatus Open(std::int64_t& size, std::string& reason) override {
    if (path_.empty()) return LoadStatus::kMissing;
    handle_ = files_.OpenForRead(path_.c_str());
    if (handle_ == platform::kNoHandle) {
      reason = files_.LastError();
      return LoadStatus::kMissing;
    }
    size = files_.Size(handle_);
    return LoadStatus::kLoaded;
  }
  std::int32_t Read(void* bytes, std::int32_t count) override {
    return files_.Read(handle_, bytes, count);
  }
  void Close() override {
    if (handle_ != platform::kNoHandle) files_.Close(handle_);
    handle_ = platform::kNoHandle;
  }

 private:
  const std::string& path_;
  platform::OsFiles& files_;
  platform::OsHandle handle_ = platform::kNoHandle;
};

class BytesSource final : public Source {
 public:
  explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
  LoadStatus Open(std::int64_t& size, std::string& /*reason*/) override {
    size = bytes_.size() <= static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())
               ? static_cast<std::int64_t>(bytes_.size())
               : std::numeric_limits<std::int64_t>::max();
    return LoadStatus::kLoaded;
  }
  std::int32_t Read(void* bytes, std::int32_t count) override {
    const std::size_t n = std::min(static_cast<std::size_t>(count), bytes_.size() - at_);
    std::memcpy(bytes, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::int32_t>(n);
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The status of a document whose parse began.
LoadStatus StatusOf(std::int32_t errorCode) {
  if (errorCode == 0) return LoadStatus::kLoaded;
  if (errorCode == kErrorNoMemory) return LoadStatus::kNoMemory;
  if (errorCode == kErrorFileRead) return LoadStatus::kReadError;
  return LoadStatus::kParseError;
}

// Loads from `source`, building the whole tree, or with `visit` streaming its root's
// child elements.
LoadResult Load(Source& source, const ElementVisitor* visit) {
  LoadResult result;
  std::int64_t size = 0;
  result.status = source.Open(size, result.reason);
  if (result.status != LoadStatus::kLoaded || size <= 0 ||
      size > std::numeric_limits<std::int32_t>::max()) {
    source.Close();
    if (result.status == LoadStatus::kLoaded) {
      result.status = size == 0  ? LoadStatus::kEmpty
                      : size < 0 ? LoadStatus::kFolder
                                 : LoadStatus::kTooLarge;
    }
    return result;
  }

  XML_Parser parser = detail::CreateParser();
  if (parser == nullptr) {
    source.Close();
    result.status = LoadStatus::kNoMemory;
    return result;
  }
  XML_SetElementHandler(parser, OnStartElement, OnEndElement);
  XML_SetCharacterDataHandler(parser, OnCharacterData);
  XML_SetDefaultHandler(parser, OnDefault);
  XML_SetCommentHandler(parser, OnComment);
  XML_SetCdataSectionHandler(parser, OnStartCdata, OnEndCdata);
  XML_SetProcessingInstructionHandler(parser, OnInstruction);
  XML_SetDoctypeDeclHandler(parser, OnStartDoctype, OnEndDoctype);
  XML_SetXmlDeclHandler(parser, OnXmlDeclaration);

  // A streamed document holds one subtree at a time: its arena starts small.
  constexpr std::size_t kStreamArena = 65536;
  XmlDocument* document =
      detail::CreateDocument(visit != nullptr ? kStreamArena : static_cast<std::size_t>(size));
  if (document == nullptr) {
    XML_ParserFree(parser);
    source.Close();
    result.status = LoadStatus::kNoMemory;
    return result;
  }
  Loader loader;
  loader.tree = {document, document->documentNode, nullptr};
  loader.parser = parser;
  loader.visit = visit;
  XML_SetUserData(parser, &loader);

  const auto expected = static_cast<std::int32_t>(size);
  std::int32_t total = 0;
  while (total < expected) {
    const std::int32_t piece = std::min(kPieceSize, expected - total);
    void* buffer = XML_GetBuffer(parser, piece);
    if (buffer == nullptr) {
      RecordExpatFailure(loader, kErrorNoMemory);
      break;
    }
    // A read that delivers nothing would repeat for ever: the load ends as failed.
    const std::int32_t got = std::min(source.Read(buffer, piece), piece);
    if (got <= 0) {
      RecordFailure(loader, kErrorFileRead, kErrorFileReadMessage);
      break;
    }
    total += got;
    if (document->lineEnd == kLineEndNone) {
      document->lineEnd = DetectLineEnd(buffer, static_cast<std::size_t>(got));
    }
    if (XML_ParseBuffer(parser, got, total >= expected ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_ERROR) {
      if (!loader.buildFailed) RecordExpatFailure(loader, XML_GetErrorCode(parser));
      break;
    }
    if (loader.buildFailed) break;
  }

  detail::FinishTree(loader.tree);
  XML_ParserFree(parser);
  loader.parser = nullptr;
  source.Close();
  result.rooted = visit != nullptr ? loader.rooted : document->rootElement != nullptr;
  result.errorCode = document->errorCode;
  result.errorLine = document->errorLine;
  result.errorColumn = document->errorColumn;
  result.errorMessage = document->errorMessage;
  result.status = StatusOf(document->errorCode);
  if (visit == nullptr) {
    result.document = document;
    return result;
  }
  // Parsing stopped inside a child element: it goes out as far as it was built.
  if (!loader.thrown && loader.childOpen) HandOver(loader);
  FreeDocument(document);
  if (loader.thrown) std::rethrow_exception(loader.thrown);
  return result;
}

}  // namespace

LoadResult LoadFile(const std::string& path, platform::OsFiles& files) {
  FileSource source(path, files);
  return Load(source, nullptr);
}

LoadResult LoadBytes(std::string_view bytes) {
  BytesSource source(bytes);
  return Load(source, nullptr);
}

LoadResult StreamFile(const std::string& path, platform::OsFiles& files,
                      const ElementVisitor& visit) {
  FileSource source(path, files);
  return Load(source, &visit);
}

LoadResult StreamBytes(std::string_view bytes, const ElementVisitor& visit) {
  BytesSource source(bytes);
  return Load(source, &visit);
}

}  // namespace fx::xml
