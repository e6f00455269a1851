// Reading one effect of the effects file into its frames.
#pragma once

#include <string>
#include <vector>

#include "model/frames.hpp"
#include "xml/document.hpp"

namespace fx::conversion {

// Appends the effect's frames to `frames` (empty on entry) and gives its name.
// Volumes and noises come from the Base64 texts "Volumes" and "Noises"; the
// frames are the first "int" of "Frequencies" and every node after it. A missing
// child reads as empty text; without "Frequencies/int" there are no frames.
std::string ReadEffect(xml::XmlNode* effect, model::FrameList& frames);

// The texts of an effect that ReadEffect reads: "Name", "Volumes", "Noises" and the run
// from "Frequencies/int", for reading effects without nodes (xml::StreamTextsFile).
const xml::TextQuery& EffectQuery();

// ReadEffect of an effect's texts as EffectQuery reads them: the same name and frames.
std::string ReadEffect(const xml::ChildTexts& texts, model::FrameList& frames);

// True for a child of the root element that is an effect: an element. Comments,
// instructions and CDATA sections between effects are not effects.
bool IsEffect(const xml::XmlNode* node);

// Every effect under the root element, in document order, read with ReadEffect; none
// without a root element.
std::vector<model::Effect> ReadEffects(const xml::XmlDocument* document);

}  // namespace fx::conversion
