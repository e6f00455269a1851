/*
 * Turns an XML load error code into a fixed Spanish message by binary search over a table built at
 * compile time. The lookup trusts the table's order, which a compile-time check enforces, and
 * treats a code that falls between or beyond the entries as having no text. Nothing is allocated
 * or changed at run time, so calls need no setup or order.
 */
#include "conversion/error_text.hpp"

#include <expat.h>

#include <algorithm>
#include <iterator>

#include "xml/document.hpp"

namespace fx::conversion {
namespace {

struct ErrorText {
  std::int32_t code;
  // Single-byte Windows-1252 text, not UTF-8. In "car\xE1" "cter" the split keeps the c, itself a
  // hex digit, out of the escape.
  const char* text;
};

// Ordered by code. A byte escape that a hex digit follows ends its literal.
constexpr ErrorText kTexts[] = {
    {XML_ERROR_NO_MEMORY, "no hay memoria suficiente"},
    {XML_ERROR_SYNTAX, "error de sintaxis"},
    {XML_ERROR_NO_ELEMENTS, "no se ha encontrado ning\xFAn elemento"},
    {XML_ERROR_INVALID_TOKEN, "el XML no est\xE1 bien formado (s\xEDmbolo no v\xE1lido)"},
    {XML_ERROR_UNCLOSED_TOKEN, "s\xEDmbolo sin cerrar"},
    {XML_ERROR_PARTIAL_CHAR,
     "car\xE1"
     "cter incompleto"},
    {XML_ERROR_TAG_MISMATCH, "la etiqueta de cierre no corresponde a la de apertura"},
    {XML_ERROR_DUPLICATE_ATTRIBUTE, "atributo repetido"},
    {XML_ERROR_JUNK_AFTER_DOC_ELEMENT, "hay contenido tras el elemento ra\xEDz"},
    {XML_ERROR_PARAM_ENTITY_REF, "referencia no permitida a una entidad de par\xE1metro"},
    {XML_ERROR_UNDEFINED_ENTITY, "entidad no definida"},
    {XML_ERROR_RECURSIVE_ENTITY_REF, "referencia recursiva a una entidad"},
    {XML_ERROR_ASYNC_ENTITY, "entidad as\xEDncrona"},
    {XML_ERROR_BAD_CHAR_REF,
     "referencia a un n\xFAmero de car\xE1"
     "cter no v\xE1lido"},
    {XML_ERROR_BINARY_ENTITY_REF, "referencia a una entidad binaria"},
    {XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF, "referencia a una entidad externa en un atributo"},
    {XML_ERROR_MISPLACED_XML_PI, "declaraci\xF3n XML o de texto fuera del principio de la entidad"},
    {XML_ERROR_UNKNOWN_ENCODING, "codificaci\xF3n desconocida"},
    {XML_ERROR_INCORRECT_ENCODING,
     "la codificaci\xF3n indicada en la declaraci\xF3n XML no es correcta"},
    {XML_ERROR_UNCLOSED_CDATA_SECTION, "secci\xF3n CDATA sin cerrar"},
    {XML_ERROR_EXTERNAL_ENTITY_HANDLING, "error al tratar una referencia a una entidad externa"},
    {XML_ERROR_NOT_STANDALONE, "el documento no es independiente"},
    {XML_ERROR_UNEXPECTED_STATE, "estado inesperado del analizador"},
    {XML_ERROR_ENTITY_DECLARED_IN_PE, "entidad declarada en una entidad de par\xE1metro"},
    {XML_ERROR_XML_DECL, "declaraci\xF3n XML mal formada"},
    {XML_ERROR_TEXT_DECL, "declaraci\xF3n de texto mal formada"},
    {XML_ERROR_PUBLICID,
     "car\xE1"
     "cter no v\xE1lido en el identificador p\xFA"
     "blico"},
    {xml::kErrorFileRead, "el archivo se acab\xF3 antes de leer todo su tama\xF1o"},
};
// An entry added out of order stops the build here instead of making lookups miss. Equal codes
// still pass, and the search would then find only the first of them.
static_assert(std::is_sorted(std::begin(kTexts), std::end(kTexts),
                             [](const ErrorText& a, const ErrorText& b) {
                               return a.code < b.code;
                             }));

}  // namespace

// The result points to a string literal, so it stays valid for the whole run and must not be
// freed. Callers must handle null.
const char* SpanishErrorText(std::int32_t code) {
  const auto* found = std::lower_bound(
      std::begin(kTexts), std::end(kTexts), code,
      [](const ErrorText& entry, std::int32_t wanted) { return entry.code < wanted; });
  // The search gives the first entry not below the code, which need not match. Code 27 lands on
  // XML_ERROR_XML_DECL (30) and gives null; a code above the last entry reaches the end, which
  // must be tested before it is dereferenced.
  return found != std::end(kTexts) && found->code == code ? found->text : nullptr;
}

}  // namespace fx::conversion
