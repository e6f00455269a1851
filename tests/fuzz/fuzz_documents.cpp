// Two documents alive at once, loaded from in-memory files whose reads fail or fall short
// as the input plans; each tree must stay whole while the other is loaded and freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "support/memory_files.hpp"
#include "support/tree_check.hpp"
#include "xml/document.hpp"
#include "xml/tree.hpp"

// Input: four plan bytes, then the first file, a 0xFF byte, and the second file.
// Plan byte 0 picks the read of the first file that goes wrong and how (fails, or
// delivers a few bytes or none); byte 1 the same for the second file's reads; byte 2
// limits every read of the second file; byte 3 picks which document is freed first, whose
// file is then loaded once more while the stale pointer is tried on it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fx;
  if (size < 4) return 0;
  const std::string files(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::size_t split = files.find('\xFF');
  const std::string first = files.substr(0, split);
  const std::string second = split == std::string::npos ? first : files.substr(split + 1);

  // Reads of both files are counted together, first file first.
  const auto plan = [](test::MemoryFiles& memory, std::uint8_t byte, int offset) {
    const int n = offset + (byte & 0x0F) + 1;
    if ((byte & 0x30) == 0x10) memory.FailRead(n);
    if ((byte & 0x30) == 0x20) memory.ShortenRead(n, byte >> 6);
  };
  test::MemoryFiles memory;
  memory.Put("a.fx", first);
  memory.Put("b.fx", second);

  plan(memory, data[0], 0);
  xml::XmlDocument* a = xml::LoadFile("a.fx", memory).document;
  const int readsOfA = static_cast<int>(memory.reads().size());
  plan(memory, data[1], readsOfA);
  if (data[2] != 0) memory.LimitReads(data[2]);
  const std::string dumpA = a != nullptr ? test::DumpTree(*a) : std::string();
  xml::XmlDocument* b = xml::LoadFile("b.fx", memory).document;
  Require(memory.openHandles() == 0);

  if (a != nullptr) {
    Require(test::CheckTree(*a).empty());
    Require(test::DumpTree(*a) == dumpA);
  }
  if (b != nullptr) Require(test::CheckTree(*b).empty());

  xml::XmlDocument* early = (data[3] & 1) != 0 ? a : b;
  xml::XmlDocument* late = early == a ? b : a;
  if (late != nullptr) {
    const std::string dumpLate = test::DumpTree(*late);
    xml::FreeDocument(early);
    Require(xml::RootElement(early) == nullptr);
    Require(test::CheckTree(*late).empty());
    Require(test::DumpTree(*late) == dumpLate);

    // A third load, of the freed document's own file, must not be reachable through the
    // stale pointer: freeing that pointer again leaves both live trees whole.
    memory.LimitReads(-1);
    xml::XmlDocument* again = xml::LoadFile(early == a ? "a.fx" : "b.fx", memory).document;
    Require(again == nullptr || again != early);
    const std::string dumpAgain = again != nullptr ? test::DumpTree(*again) : std::string();
    Require(xml::RootElement(early) == nullptr);
    xml::FreeDocument(early);
    Require(early == nullptr || early->documentNode == nullptr);
    if (again != nullptr) {
      Require(test::CheckTree(*again).empty());
      Require(test::DumpTree(*again) == dumpAgain);
    }
    Require(test::DumpTree(*late) == dumpLate);
  }
  xml::FreeAllDocuments();
  Require(xml::detail::LiveBlocks() == 0);
  return 0;
}
