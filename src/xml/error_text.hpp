// Spanish descriptions of the load error codes, for the user's messages.
#pragma once

#include <cstdint>

namespace fx::xml {

// The Windows-1252 Spanish text for XmlDocument::errorCode (Expat's codes,
// kErrorNoMemory, kErrorFileRead); none for a code without one, where the
// document's errorMessage stands instead.
const char* SpanishErrorText(std::int32_t code);

}  // namespace fx::xml
