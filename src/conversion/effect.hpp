// Reading one effect of the effects file into its frames.
#pragma once

#include <string>

#include "conversion/frames.hpp"
#include "xml/document.hpp"

namespace fx::conversion {

// Appends the effect's frames to `frames` (empty on entry) and gives its name.
// Volumes and noises come from the Base64 texts "Volumes" and "Noises"; the
// frames are the first "int" of "Frequencies" and every node after it. A missing
// child reads as empty text; without "Frequencies/int" there are no frames.
std::string ReadEffect(xml::XmlNode* effect, FrameList& frames);

}  // namespace fx::conversion
