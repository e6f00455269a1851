// Reading a file into a document: the file goes into Expat's own buffer in pieces and
// Expat's events build the tree.
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>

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
};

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
  if (loader.buildFailed || !Open(loader, XmlNodeKind::ElementNode)) return;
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
  if (!loader.buildFailed) detail::CloseNode(loader.tree);
}

void XMLCALL OnCharacterData(void* userData, const XML_Char* data, int length) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || length <= 0) return;
  if (!detail::AppendCharacterData(loader.tree, data, static_cast<std::size_t>(length))) {
    NoMemory(loader);
  }
}

// Everything without a handler of its own arrives here as the file's raw text, internal
// entity references included (they are not expanded).
void XMLCALL OnDefault(void* userData, const XML_Char* data, int length) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || length <= 0) return;
  Append(loader, data, static_cast<std::size_t>(length), Conversion::kName);
}

void XMLCALL OnComment(void* userData, const XML_Char* data) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || !Open(loader, XmlNodeKind::CommentNode)) return;
  Append(loader, data, LengthOf(data), Conversion::kText);
  if (!loader.buildFailed) detail::CloseNode(loader.tree);
}

void XMLCALL OnStartCdata(void* userData) {
  Loader& loader = LoaderOf(userData);
  if (!loader.buildFailed) Open(loader, XmlNodeKind::CDataNode);
}

void XMLCALL OnEndCdata(void* userData) {
  Loader& loader = LoaderOf(userData);
  if (!loader.buildFailed) detail::CloseNode(loader.tree);
}

void XMLCALL OnInstruction(void* userData, const XML_Char* target, const XML_Char* data) {
  Loader& loader = LoaderOf(userData);
  if (loader.buildFailed || !Open(loader, XmlNodeKind::InstructionNode)) return;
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
  if (loader.buildFailed || !Open(loader, XmlNodeKind::DtdNode)) return;
  Append(loader, doctypeName, LengthOf(doctypeName), Conversion::kName);
  if (hasInternalSubset == 0 && !loader.buildFailed) detail::CloseNode(loader.tree);
}

void XMLCALL OnEndDoctype(void* userData) {
  Loader& loader = LoaderOf(userData);
  if (!loader.buildFailed && loader.tree.currentNode->kind == XmlNodeKind::DtdNode) {
    detail::CloseNode(loader.tree);
  }
}

// The XML declaration adds nothing to the tree; the handler keeps it from the default one.
void XMLCALL OnXmlDeclaration(void* /*userData*/, const XML_Char* /*version*/,
                              const XML_Char* /*encoding*/, int /*standalone*/) {}

}  // namespace

XmlDocument* LoadDocument(const std::string& path, platform::OsFiles& files) {
  if (path.empty()) return nullptr;
  const platform::OsHandle handle = files.OpenForRead(path.c_str());
  if (handle == platform::kNoHandle) return nullptr;
  const std::int64_t size = files.Size(handle);
  if (size <= 0 || size > std::numeric_limits<std::int32_t>::max()) {
    files.Close(handle);
    return nullptr;
  }

  XML_Parser parser = detail::CreateParser();
  if (parser == nullptr) {
    files.Close(handle);
    return nullptr;
  }
  XML_SetElementHandler(parser, OnStartElement, OnEndElement);
  XML_SetCharacterDataHandler(parser, OnCharacterData);
  XML_SetDefaultHandler(parser, OnDefault);
  XML_SetCommentHandler(parser, OnComment);
  XML_SetCdataSectionHandler(parser, OnStartCdata, OnEndCdata);
  XML_SetProcessingInstructionHandler(parser, OnInstruction);
  XML_SetDoctypeDeclHandler(parser, OnStartDoctype, OnEndDoctype);
  XML_SetXmlDeclHandler(parser, OnXmlDeclaration);

  XmlDocument* document = detail::CreateDocument(static_cast<std::size_t>(size));
  if (document == nullptr) {
    XML_ParserFree(parser);
    files.Close(handle);
    return nullptr;
  }
  Loader loader;
  loader.tree = {document, document->documentNode, nullptr};
  loader.parser = parser;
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
    const std::int32_t got = std::min(files.Read(handle, buffer, piece), piece);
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
  files.Close(handle);
  return document;
}

}  // namespace fx::xml
