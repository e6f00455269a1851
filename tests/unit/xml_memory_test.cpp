// Loading when memory runs out, the way Expat and pugixml test it: the N-th allocation of
// the loader fails (alone, or with every one after it), for every N until a load no longer
// meets a failure. The loader's own blocks come through detail::Allocate; Expat's come
// through it too, because this program defines CreateParser itself (with a memory suite),
// so the linker never takes the program's definition, which calls XML_ParserCreate.
#include <expat.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "conversion/run.hpp"
#include "support/memory_files.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/tree_check.hpp"
#include "xml/document.hpp"
#include "xml/parser.hpp"
#include "xml/tree.hpp"

namespace fx::xml::detail {

XML_Parser CreateParser() {
  static const XML_Memory_Handling_Suite suite = {Allocate, Reallocate, Release};
  return XML_ParserCreate_MM(nullptr, &suite, nullptr);
}

}  // namespace fx::xml::detail

namespace fx::xml {
namespace {

using fx::test::MemoryFiles;

// Every kind of node, attributes, a text served by the general heap, a text in several
// pieces, a second parse buffer and a second block of node records.
std::string EveryAllocation() {
  std::string bytes =
      "<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [<!ENTITY e \"v\">]>\r\n<!--c-->\r\n"
      "<r a=\"1\" b=\"\xC3\xB1\"><?p d?><![CDATA[x<y]]>&e;&amp;<t>" +
      std::string(3000, 't') + "</t>\n";
  for (int i = 0; i < 20000; ++i) bytes += "<a x=\"" + std::to_string(i) + "\"/>";
  return bytes + "</r>\r\n";
}

class XmlMemoryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    detail::FailAllocation(0, false);
    FreeAllDocuments();
    // Every block of the loader and of Expat went back.
    EXPECT_EQ(detail::LiveBlocks(), 0);
  }
};

TEST_F(XmlMemoryTest, EveryFailedAllocationIsRecordedAsOutOfMemory) {
  MemoryFiles files;
  const std::string path = "every.xml";
  files.Put(path, EveryAllocation());
  XmlDocument* reference = LoadFile(path, files).document;
  ASSERT_NE(reference, nullptr);
  ASSERT_EQ(reference->errorCode, 0) << reference->errorMessage;
  const std::string expected = fx::test::DumpTree(*reference);
  FreeAllDocuments();

  for (const bool andLater : {true, false}) {
    int given = 0;
    for (std::int64_t n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + (andLater ? " and later" : " alone"));
      detail::FailAllocation(n, andLater);
      XmlDocument* document = LoadFile(path, files).document;
      const bool failureMet = detail::AllocationCount() >= n;
      if (document != nullptr) {
        ++given;
        EXPECT_EQ(fx::test::CheckTree(*document), "");
        if (document->errorCode == 0) {
          // Only a failure that nothing depended on (the arena's first block) goes unseen.
          EXPECT_EQ(fx::test::DumpTree(*document), expected);
        } else {
          EXPECT_EQ(document->errorCode, kErrorNoMemory);
          EXPECT_STREQ(document->errorMessage, "out of memory");
          EXPECT_GT(document->errorLine, 0);
        }
      }
      FreeDocument(document);
      FreeAllDocuments();
      ASSERT_EQ(detail::LiveBlocks(), 0);
      if (!failureMet) {
        ASSERT_NE(document, nullptr);
        break;
      }
      ASSERT_LT(n, 10000) << "the load never got through";
    }
    EXPECT_GT(given, 1);
  }
}

TEST_F(XmlMemoryTest, TheRunReportsAFileThatDidNotFitAsUnreadableOrDamaged) {
  std::ifstream example(std::string(FX_EXAMPLES) + "/demo.fx", std::ios::binary);
  const std::string demo((std::istreambuf_iterator<char>(example)), {});
  ASSERT_FALSE(demo.empty());
  const std::string unreadable = "No se ha podido leer el archivo de efectos: l\xEDnea ";
  const std::string damaged =
      "Atenci\xF3n: el archivo de efectos est\xE1 da\xF1"
      "ado y el listado puede estar incompleto: l\xEDnea ";
  int unreadableRuns = 0;
  int damagedRuns = 0;
  for (std::int64_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    fx::test::ScriptedDialogs dialogs;
    dialogs.AnswerPath("demo.fx").AnswerPath("out.asm").AnswerQuestion(6);
    MemoryFiles files;
    files.Put("demo.fx", demo);
    detail::FailAllocation(n, true);
    conversion::RunConversion(dialogs, files);
    const bool failureMet = detail::AllocationCount() >= n;
    detail::FailAllocation(0, false);
    ASSERT_EQ(detail::LiveBlocks(), 0);

    const fx::test::DialogCall& last = dialogs.calls().back();
    if (last.text == "Total de efectos convertidos: 4") {
      if (!failureMet) break;
      continue;  // a failure that nothing depended on
    }
    ASSERT_TRUE(failureMet) << last.text;
    // No document (no parser), a file refused before any destination, or a listing of
    // what was built with the warning: each names the memory as the cause.
    const bool refused = dialogs.calls()[2].text.rfind(unreadable, 0) == 0;
    if (!refused && last.text == "Ha ocurrido un error intentando abrir el archivo") continue;
    const std::string& told = refused ? dialogs.calls()[2].text : last.text;
    if (refused) {
      ++unreadableRuns;
    } else {
      ++damagedRuns;
      EXPECT_EQ(last.title, "Hecho!");
      EXPECT_NE(told.find(damaged), std::string::npos) << told;
    }
    const std::string cause = ": no hay memoria suficiente";
    EXPECT_EQ(told.substr(told.size() - cause.size()), cause) << told;
    ASSERT_LT(n, 10000) << "the run never got through";
  }
  EXPECT_GT(unreadableRuns, 0);
  EXPECT_GT(damagedRuns, 0);
}

}  // namespace
}  // namespace fx::xml
