#include "conversion/run.hpp"

#include <cstdint>
#include <new>
#include <string>

#include "conversion/effect.hpp"
#include "conversion/error_text.hpp"
#include "conversion/listing.hpp"
#include "model/frames.hpp"
#include "platform/text_file.hpp"
#include "text/format.hpp"
#include "xml/document.hpp"

namespace fx::conversion {
namespace {

// The user's texts, in Windows-1252.
constexpr const char* kOpenTitle = "Selecciona un archivo con Fx de BroltTracker";
constexpr const char* kOpenFilter = "Efectos Brolt Tracker (.fx)|*.fx|Todos los archivos (*.*)|*.*";
constexpr const char* kSaveTitle = "Selecciona el archivo asm de destino";
constexpr const char* kSaveName = "efectos.asm";
constexpr const char* kSaveFilter = "Ensamblador z80 (.asm)|*.asm";
constexpr const char* kErrorTitle = "Error!";
constexpr const char* kOpenFailed = "Ha ocurrido un error intentando abrir el archivo";
constexpr const char* kCreateFailed = "No se ha podido crear el archivo de destino";
constexpr const char* kNoiseTitle = "Volcado de ruidos";
constexpr const char* kNoiseQuestion =
    "\xBF"
    "Deseas hacer el volcado de canal de ruidos?";
constexpr const char* kDoneTitle = "Hecho!";
constexpr const char* kTotal = "Total de efectos convertidos: ";
constexpr const char* kUnreadable = "No se ha podido leer el archivo de efectos: ";
constexpr const char* kDamaged =
    "Atenci\xF3n: el archivo de efectos est\xE1 da\xF1"
    "ado y el listado puede estar incompleto: ";
constexpr const char* kIncomplete =
    "El archivo de destino est\xE1 incompleto: no se ha podido escribir entero.";
constexpr const char* kNoMemory =
    "No hay memoria suficiente para convertir el archivo de efectos; el archivo de destino "
    "puede estar incompleto.";

// "l\xEDnea L, columna C: description" for a document whose parse failed; the
// description in Spanish, or Expat's own text for a code without a Spanish one.
std::string ParseErrorText(const xml::XmlDocument& document) {
  const char* spanish = SpanishErrorText(document.errorCode);
  return "l\xEDnea " + text::FormatDecimal(document.errorLine) + ", columna " +
         text::FormatDecimal(document.errorColumn) + ": " +
         std::string(spanish != nullptr ? spanish : document.errorMessage);
}

// Asks for effects files until one loads with a root element; none on cancel.
xml::XmlDocument* ChooseDocument(platform::Dialogs& dialogs, platform::OsFiles& os) {
  for (;;) {
    const std::string path = dialogs.ChooseOpenFile(kOpenTitle, "", kOpenFilter);
    if (path.empty()) {
      dialogs.ShowMessage(kErrorTitle, kOpenFailed);
      return nullptr;
    }
    xml::XmlDocument* document = xml::LoadFile(path, os).document;
    if (document == nullptr) continue;
    if (xml::RootElement(document) != nullptr) return document;
    // Nothing could be read: say why, before any destination is touched.
    dialogs.ShowMessage(kErrorTitle, kUnreadable + ParseErrorText(*document));
    xml::FreeDocument(document);
  }
}

// Asks for destinations until one can be created; none on cancel.
platform::TextFile* ChooseListing(platform::Dialogs& dialogs,
                                  platform::TextFileRegistry& textFiles) {
  for (;;) {
    const std::string path = dialogs.ChooseSaveFile(kSaveTitle, kSaveName, kSaveFilter);
    if (path.empty()) {
      dialogs.ShowMessage(kErrorTitle, kCreateFailed);
      return nullptr;
    }
    if (platform::TextFile* file = textFiles.CreateTextFile(path)) return file;
  }
}

// Everything from the first dialog to the final message; the caller releases
// whatever is still held.
void AskAndConvert(platform::Dialogs& dialogs, platform::OsFiles& os,
                   platform::TextFileRegistry& textFiles) {
  dialogs.InitDialogSupport();
  xml::XmlDocument* document = ChooseDocument(dialogs, os);
  if (document == nullptr) return;
  platform::TextFile* listing = ChooseListing(dialogs, textFiles);
  if (listing == nullptr) return;
  const std::int32_t noiseAnswer = dialogs.AskYesNo(kNoiseTitle, kNoiseQuestion);

  model::FrameList frames;
  std::int32_t effectNumber = 0;
  for (xml::XmlNode* effect = xml::FirstChild(xml::RootElement(document)); effect != nullptr;
       effect = xml::NextSibling(effect)) {
    if (!conversion::IsEffect(effect)) continue;
    const std::string name = conversion::ReadEffect(effect, frames);
    WriteEffectListing(listing, name, effectNumber, frames, noiseAnswer);
    frames.Clear();
    ++effectNumber;
  }

  const bool damaged = document->errorCode != 0;
  const std::string damage = damaged ? ParseErrorText(*document) : std::string();
  xml::FreeDocument(document);
  if (!textFiles.CloseTextFile(listing)) {
    dialogs.ShowMessage(kErrorTitle, kIncomplete);
    return;
  }
  std::string message = kTotal + text::FormatDecimal(effectNumber);
  if (damaged) message += "\n\n" + (kDamaged + damage);
  dialogs.ShowMessage(kDoneTitle, message);
}

}  // namespace

void RunConversion(platform::Dialogs& dialogs, platform::OsFiles& os) {
  platform::TextFileRegistry textFiles(os);
  try {
    AskAndConvert(dialogs, os, textFiles);
  } catch (const std::bad_alloc&) {
    // A 32-bit process can load a tree that leaves no room to convert it. The tree goes
    // first, so that the message has memory to be shown with.
    xml::FreeAllDocuments();
    dialogs.ShowMessage(kErrorTitle, kNoMemory);
  }
  xml::FreeAllDocuments();
  textFiles.CloseAllTextFiles();
}

}  // namespace fx::conversion
