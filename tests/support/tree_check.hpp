// Checks of a loaded document's tree, for tests and fuzz harnesses.
#pragma once

#include <string>

#include "xml/document.hpp"

namespace fx::test {

// The first broken link of the document's tree, described; empty when every link holds:
// each child's parent, document and previous sibling agree with how it was reached, kinds
// are known, only the DocumentNode is parentless, and the root element is in the tree.
std::string CheckTree(const xml::XmlDocument& document);

// Every node's kind, name and text (and attributes), depth-first, one line per node.
std::string DumpTree(const xml::XmlDocument& document);

}  // namespace fx::test
