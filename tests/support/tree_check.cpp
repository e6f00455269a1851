#include "tree_check.hpp"

#include <string_view>

namespace fx::test {
namespace {

using xml::XmlNode;
using xml::XmlNodeKind;

// Visits the nodes under and including `top` depth-first, without recursion (trees of a
// million levels are tested); stops when `visit` gives false.
template <typename Visit>
void Walk(const XmlNode* top, Visit visit) {
  const XmlNode* node = top;
  int depth = 0;
  while (node != nullptr) {
    if (!visit(node, depth)) return;
    if (node->firstChild != nullptr) {
      node = node->firstChild;
      ++depth;
      continue;
    }
    while (node != top && node->nextSibling == nullptr) {
      node = node->parent;
      --depth;
    }
    node = node == top ? nullptr : node->nextSibling;
  }
}

}  // namespace

std::string CheckTree(const xml::XmlDocument& document) {
  const XmlNode* top = document.documentNode;
  if (top == nullptr) return "no document node";
  if (top->parent != nullptr || top->previousSibling != nullptr || top->nextSibling != nullptr) {
    return "document node has a parent or siblings";
  }
  std::string broken;
  bool rootSeen = document.rootElement == nullptr;
  Walk(top, [&](const XmlNode* node, int /*depth*/) {
    if (node->document != &document) broken = "node of another document";
    if (node->kind < XmlNodeKind::DocumentNode || node->kind > XmlNodeKind::InstructionNode) {
      broken = "unknown kind";
    }
    if ((node->kind == XmlNodeKind::DocumentNode) != (node == top)) broken = "misplaced top";
    if (node == document.rootElement) {
      rootSeen = true;
      if (node->kind != XmlNodeKind::ElementNode) broken = "root is no element";
    }
    const XmlNode* previous = nullptr;
    for (const XmlNode* child = node->firstChild; child != nullptr && broken.empty();
         child = child->nextSibling) {
      if (child->parent != node) broken = "child with another parent";
      if (child->previousSibling != previous) broken = "previous sibling does not match";
      previous = child;
    }
    return broken.empty();
  });
  if (broken.empty() && !rootSeen) broken = "root element outside the tree";
  return broken;
}

std::string DumpTree(const xml::XmlDocument& document) {
  std::string dump;
  Walk(document.documentNode, [&](const XmlNode* node, int depth) {
    dump.append(static_cast<std::size_t>(depth), ' ');
    dump += std::to_string(static_cast<int>(node->kind));
    dump += node->name != nullptr ? " <" + std::string(node->name) + ">" : std::string(" -");
    for (const char* const* a = xml::ElementAttributes(node); a != nullptr && *a != nullptr; ++a) {
      dump += std::string(" @") + *a;
    }
    dump += " \"" + xml::NodeText(node) + "\"\n";
    return true;
  });
  return dump;
}

}  // namespace fx::test
