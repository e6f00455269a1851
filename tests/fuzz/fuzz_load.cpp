// Loading plus the whole conversion of one input file, through in-memory files: the tree's
// links are checked, both noise answers are converted, and every block the loader took
// must be back once the run has freed its documents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "conversion/run.hpp"
#include "platform/dialog_answers.hpp"
#include "support/memory_files.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/tree_check.hpp"
#include "xml/document.hpp"
#include "xml/tree.hpp"

namespace {

// Ends the run as a finding; libFuzzer keeps the input.
void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fx;
  const std::string input(reinterpret_cast<const char*>(data), size);

  test::MemoryFiles files;
  files.Put("in.fx", input);
  xml::XmlDocument* document = xml::LoadDocument("in.fx", files);
  Require(document != nullptr || size == 0);
  if (document != nullptr) {
    Require(test::CheckTree(*document).empty());
    Require(xml::RootElement(document) == document->rootElement);
    xml::FreeDocument(document);
    Require(xml::RootElement(document) == nullptr);
  }
  Require(files.openHandles() == 0);

  for (const std::int32_t answer : {platform::kIdYes, platform::kIdNo}) {
    test::ScriptedDialogs dialogs;
    dialogs.AnswerPath("in.fx").AnswerPath("out.asm").AnswerQuestion(answer);
    conversion::RunConversion(dialogs, files);
    Require(files.openHandles() == 0);
    Require(!dialogs.calls().empty());
  }
  xml::FreeAllDocuments();
  Require(xml::detail::LiveBlocks() == 0);
  return 0;
}
