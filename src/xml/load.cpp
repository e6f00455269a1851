// Reading a file into a document: the file goes into Expat's own buffer in pieces and
// Expat's events build the tree.
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "xml/convert.hpp"
#include "xml/document.hpp"
#include "xml/tree.hpp"

namespace fx::xml {
namespace {

using detail::Conversion;

// Bytes read and parsed at a time.
constexpr std::int32_t kPieceSize = 16384;

XmlDocument* DocumentOf(void* userData) {
  return static_cast<XmlDocument*>(userData);
}

std::int32_t ToInt32(XML_Size value) {
  constexpr auto kLargest = static_cast<XML_Size>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(std::min(value, kLargest));
}

void RecordFailure(XmlDocument* document, std::int32_t code, const char* message) {
  const auto parser = static_cast<XML_Parser>(document->parser);
  document->errorCode = code;
  document->errorLine = ToInt32(XML_GetCurrentLineNumber(parser));
  document->errorColumn = ToInt32(XML_GetCurrentColumnNumber(parser) + 1);
  document->errorMessage = message != nullptr ? message : "";
}

void RecordExpatFailure(XmlDocument* document, std::int32_t code) {
  RecordFailure(document, code, XML_ErrorString(static_cast<XML_Error>(code)));
}

// Makes a node under the current one. Without a node record the failure is recorded like
// a missing parse buffer and every later event is ignored, so the tree stays as built.
bool Open(XmlDocument* document, XmlNodeKind kind) {
  if (detail::OpenNode(document, kind) != nullptr) return true;
  document->buildFailed = true;
  RecordExpatFailure(document, kErrorNoMemory);
  return false;
}

void Append(XmlDocument* document, const XML_Char* data, std::size_t length,
            Conversion conversion) {
  if (data != nullptr) detail::AppendText(document, data, length, conversion);
}

void XMLCALL OnStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
  XmlDocument* document = DocumentOf(userData);
  if (document->buildFailed || !Open(document, XmlNodeKind::ElementNode)) return;
  XmlNode* element = document->currentNode;
  element->name = detail::StoreName(document, name);
  element->attributes = detail::StoreAttributes(document, attributes);
}

void XMLCALL OnEndElement(void* userData, const XML_Char* /*name*/) {
  XmlDocument* document = DocumentOf(userData);
  if (!document->buildFailed) detail::CloseNode(document);
}

void XMLCALL OnCharacterData(void* userData, const XML_Char* data, int length) {
  XmlDocument* document = DocumentOf(userData);
  if (document->buildFailed || length <= 0) return;
  Append(document, data, static_cast<std::size_t>(length), Conversion::Text);
}

// Everything without a handler of its own arrives here as the file's raw text, internal
// entity references included (they are not expanded).
void XMLCALL OnDefault(void* userData, const XML_Char* data, int length) {
  XmlDocument* document = DocumentOf(userData);
  if (document->buildFailed || length <= 0) return;
  Append(document, data, static_cast<std::size_t>(length), Conversion::Name);
}

void XMLCALL OnComment(void* userData, const XML_Char* data) {
  XmlDocument* document = DocumentOf(userData);
  if (document->buildFailed || !Open(document, XmlNodeKind::CommentNode)) return;
  Append(document, data, data != nullptr ? std::strlen(data) : 0, Conversion::Text);
  detail::CloseNode(document);
}

void XMLCALL OnStartCdata(void* userData) {
  XmlDocument* document = DocumentOf(userData);
  if (!document->buildFailed) Open(document, XmlNodeKind::CDataNode);
}

void XMLCALL OnEndCdata(void* userData) {
  XmlDocument* document = DocumentOf(userData);
  if (!document->buildFailed) detail::CloseNode(document);
}

void XMLCALL OnInstruction(void* userData, const XML_Char* target, const XML_Char* data) {
  XmlDocument* document = DocumentOf(userData);
  if (document->buildFailed || !Open(document, XmlNodeKind::InstructionNode)) return;
  document->currentNode->name = detail::StoreName(document, target);
  Append(document, data, data != nullptr ? std::strlen(data) : 0, Conversion::Text);
  detail::CloseNode(document);
}

// The DtdNode's text starts with the document type name; an internal subset keeps the node
// current, so its declarations are appended as written.
void XMLCALL OnStartDoctype(void* userData, const XML_Char* doctypeName,
                            const XML_Char* /*systemId*/, const XML_Char* /*publicId*/,
                            int hasInternalSubset) {
  XmlDocument* document = DocumentOf(userData);
  if (document->buildFailed || !Open(document, XmlNodeKind::DtdNode)) return;
  Append(document, doctypeName, doctypeName != nullptr ? std::strlen(doctypeName) : 0,
         Conversion::Name);
  if (hasInternalSubset == 0) detail::CloseNode(document);
}

void XMLCALL OnEndDoctype(void* userData) {
  XmlDocument* document = DocumentOf(userData);
  if (!document->buildFailed && document->currentNode->kind == XmlNodeKind::DtdNode) {
    detail::CloseNode(document);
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

  // No encoding name: Expat takes it from a byte-order mark or the XML declaration.
  XML_Parser parser = XML_ParserCreate(nullptr);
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
  document->parser = parser;
  XML_SetUserData(parser, document);

  const auto expected = static_cast<std::int32_t>(size);
  std::int32_t total = 0;
  while (total < expected) {
    const std::int32_t piece = std::min(kPieceSize, expected - total);
    void* buffer = XML_GetBuffer(parser, piece);
    if (buffer == nullptr) {
      RecordExpatFailure(document, kErrorNoMemory);
      break;
    }
    // A read that delivers nothing would repeat for ever: the load ends as failed.
    const std::int32_t got = std::min(files.Read(handle, buffer, piece), piece);
    if (got <= 0) {
      RecordFailure(document, kErrorFileRead, kErrorFileReadMessage);
      break;
    }
    total += got;
    if (document->lineEnd == kLineEndNone) {
      document->lineEnd = DetectLineEnd(buffer, static_cast<std::size_t>(got));
    }
    if (XML_ParseBuffer(parser, got, total >= expected ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_ERROR) {
      if (!document->buildFailed) RecordExpatFailure(document, XML_GetErrorCode(parser));
      break;
    }
    if (document->buildFailed) break;
  }

  XML_ParserFree(parser);
  document->parser = nullptr;
  files.Close(handle);
  return document;
}

}  // namespace fx::xml
