// Spanish descriptions of the XML load error codes, for the dialog program's messages.
#pragma once

#include <cstdint>

namespace fx::conversion {

// The Windows-1252 Spanish text for XmlDocument::errorCode (Expat's codes,
// xml::kErrorNoMemory, xml::kErrorFileRead); none for a code without one, where the
// document's errorMessage stands instead.
const char* SpanishErrorText(std::int32_t code);

}  // namespace fx::conversion
