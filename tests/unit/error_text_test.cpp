// Tests of the Spanish texts of the XML load error codes.
#include "conversion/error_text.hpp"

#include <expat.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "xml/document.hpp"

namespace fx::conversion {
namespace {

TEST(ErrorTextTest, ErrorCodesHaveSpanishTextsAndTheRestNone) {
  const struct {
    std::int32_t code;
    const char* spanish;  // none: the caller shows Expat's text
  } cases[] = {
      {0, nullptr},
      {xml::kErrorNoMemory, "no hay memoria suficiente"},
      {XML_ERROR_SYNTAX, "error de sintaxis"},
      {XML_ERROR_TAG_MISMATCH, "la etiqueta de cierre no corresponde a la de apertura"},
      {XML_ERROR_PUBLICID,
       "car\xE1"
       "cter no v\xE1lido en el identificador p\xFA"
       "blico"},
      {XML_ERROR_SUSPENDED, nullptr},
      {xml::kErrorFileRead, "el archivo se acab\xF3 antes de leer todo su tama\xF1o"},
      {xml::kErrorFileRead + 1, nullptr},
  };
  for (const auto& c : cases) {
    const char* text = SpanishErrorText(c.code);
    if (c.spanish == nullptr) {
      EXPECT_EQ(text, nullptr) << c.code;
    } else {
      EXPECT_STREQ(text, c.spanish) << c.code;
    }
  }
  // Every code a parse can stop with, up to the last declaration error, has one; codes 25
  // to 29 come from feature calls and namespace processing, which the loader never makes.
  for (std::int32_t code = XML_ERROR_NO_MEMORY; code <= XML_ERROR_PUBLICID; ++code) {
    if (code >= XML_ERROR_FEATURE_REQUIRES_XML_DTD && code <= XML_ERROR_INCOMPLETE_PE) continue;
    EXPECT_NE(SpanishErrorText(code), nullptr) << code;
  }
}

}  // namespace
}  // namespace fx::conversion
