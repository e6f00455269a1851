// The floor of the benchmark: what Expat alone costs on a file. Reads it as the loader
// does (16384-byte pieces straight into Expat's buffer, through the same file calls) and
// parses it with the loader's set of handlers, every one of them empty, so that Expat does
// the same work it does for the loader and nothing else is done.
//
// Usage: expat_floor INPUT
#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/os_file.hpp"

namespace {

constexpr std::int32_t kPieceSize = 16384;

void XMLCALL OnStartElement(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL OnEndElement(void*, const XML_Char*) {}
void XMLCALL OnCharacterData(void*, const XML_Char*, int) {}
void XMLCALL OnDefault(void*, const XML_Char*, int) {}
void XMLCALL OnComment(void*, const XML_Char*) {}
void XMLCALL OnStartCdata(void*) {}
void XMLCALL OnEndCdata(void*) {}
void XMLCALL OnInstruction(void*, const XML_Char*, const XML_Char*) {}
void XMLCALL OnStartDoctype(void*, const XML_Char*, const XML_Char*, const XML_Char*, int) {}
void XMLCALL OnEndDoctype(void*) {}
void XMLCALL OnXmlDeclaration(void*, const XML_Char*, const XML_Char*, int) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: expat_floor INPUT\n");
    return 2;
  }
  fx::platform::OsFiles& files = fx::platform::SystemFiles();
  const fx::platform::OsHandle handle = files.OpenForRead(argv[1]);
  if (handle == fx::platform::kNoHandle) {
    std::perror(argv[1]);
    return 1;
  }
  const std::int64_t size = files.Size(handle);
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (size <= 0 || size > INT32_MAX || parser == nullptr) {
    std::fprintf(stderr, "expat_floor: cannot parse %s\n", argv[1]);
    return 1;
  }
  XML_SetElementHandler(parser, OnStartElement, OnEndElement);
  XML_SetCharacterDataHandler(parser, OnCharacterData);
  XML_SetDefaultHandler(parser, OnDefault);
  XML_SetCommentHandler(parser, OnComment);
  XML_SetCdataSectionHandler(parser, OnStartCdata, OnEndCdata);
  XML_SetProcessingInstructionHandler(parser, OnInstruction);
  XML_SetDoctypeDeclHandler(parser, OnStartDoctype, OnEndDoctype);
  XML_SetXmlDeclHandler(parser, OnXmlDeclaration);

  const auto expected = static_cast<std::int32_t>(size);
  std::int32_t total = 0;
  int status = 0;
  while (total < expected) {
    const std::int32_t piece = std::min(kPieceSize, expected - total);
    void* buffer = XML_GetBuffer(parser, piece);
    const std::int32_t got = buffer != nullptr ? files.Read(handle, buffer, piece) : -1;
    if (got <= 0) {
      status = 1;
      break;
    }
    total += got;
    if (XML_ParseBuffer(parser, got, total >= expected ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_ERROR) {
      std::fprintf(stderr, "expat_floor: %s at line %lu\n",
                   XML_ErrorString(XML_GetErrorCode(parser)),
                   static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)));
      status = 1;
      break;
    }
  }
  XML_ParserFree(parser);
  files.Close(handle);
  return status;
}
