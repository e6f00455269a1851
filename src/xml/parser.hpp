// Creation of the loader's Expat parser, in a file of its own so that a test program can
// link its own definition instead (one that hands Expat a counting memory suite); the
// program always gets the definition in parser.cpp.
#pragma once

#include <expat.h>

namespace fx::xml::detail {

// A parser with no encoding name and no namespace processing; none when no memory is left.
XML_Parser CreateParser();

}  // namespace fx::xml::detail
