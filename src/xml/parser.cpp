// Only this definition may live in this file: a test program that defines CreateParser
// itself then never links it.
#include "xml/parser.hpp"

namespace fx::xml::detail {

XML_Parser CreateParser() {
  // No encoding name: Expat takes it from a byte-order mark or the XML declaration.
  return XML_ParserCreate(nullptr);
}

}  // namespace fx::xml::detail
