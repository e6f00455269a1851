// Loading plus the whole conversion of one input file, through in-memory files. The tree's
// links are checked, its effects are converted with both noise answers, the streamed load
// (from the file and from memory) must hand over each effect as the whole tree holds it and
// end the same way, and so must the texts read without nodes; then the whole run converts it once
// more (the answer taken from the input), and every block the loader took must be back once the
// documents are freed. The command line's conversion, which reads effects from their texts,
// must read the effects that ReadEffects reads from the whole tree, and end the same way, also
// when a read fails or the file ends early.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/banks.hpp"
#include "conversion/effect.hpp"
#include "conversion/listing.hpp"
#include "conversion/run.hpp"
#include "conversion/source.hpp"
#include "fuzz/fuzz_support.hpp"
#include "model/frames.hpp"
#include "platform/dialog_answers.hpp"
#include "platform/text_file.hpp"
#include "support/memory_files.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/tree_check.hpp"
#include "xml/document.hpp"
#include "xml/tree.hpp"

namespace {

using namespace fx;

// The listing of every effect under the root, as the run writes it; its line count.
std::size_t Convert(xml::XmlDocument* document, std::int32_t answer, test::MemoryFiles& files) {
  {
    platform::TextFileRegistry textFiles(files);
    platform::TextFile* listing = textFiles.CreateTextFile("direct.asm");
    Require(listing != nullptr);
    model::FrameList frames;
    std::int32_t number = 0;
    for (xml::XmlNode* effect = xml::FirstChild(xml::RootElement(document)); effect != nullptr;
         effect = xml::NextSibling(effect)) {
      if (effect->kind != xml::XmlNodeKind::ElementNode) continue;
      const std::string name = conversion::ReadEffect(effect, frames);
      conversion::WriteEffectListing(listing, name, number++, frames, answer);
      frames.Clear();
    }
    Require(textFiles.CloseTextFile(listing));
  }
  std::size_t lines = 0;
  for (const char c : files.Get("direct.asm")) lines += c == '\n' ? 1 : 0;
  return lines;
}

// A subtree as text: kind, name, attributes and every byte of the text of each node.
std::string Dump(const xml::XmlNode* node) {
  std::string text = std::to_string(static_cast<int>(node->kind)) + "<";
  if (node->name != nullptr) text += node->name;
  if (const char* const* attributes = xml::ElementAttributes(node)) {
    for (; *attributes != nullptr; ++attributes) text += std::string("\x01") + *attributes;
  }
  text += "\x02" + std::string(node->text != nullptr ? node->text : "", node->textLength) + "[";
  for (const xml::XmlNode* child = node->firstChild; child != nullptr; child = child->nextSibling)
    text += Dump(child);
  return text + "]>";
}

// How a load ended.
std::string Outcome(const xml::LoadResult& result) {
  return std::to_string(static_cast<int>(result.status)) + " " + std::to_string(result.rooted) +
         " " + std::to_string(result.errorCode) + " " + std::to_string(result.errorLine) + ":" +
         std::to_string(result.errorColumn) + " " + result.errorMessage;
}

// The effects of the whole tree, as Streamed gives them.
std::vector<std::string> EffectsOf(const xml::XmlDocument* document) {
  std::vector<std::string> effects;
  model::FrameList frames;
  for (xml::XmlNode* node = xml::FirstChild(xml::RootElement(document)); node != nullptr;
       node = xml::NextSibling(node)) {
    if (!conversion::IsEffect(node)) continue;
    frames.Clear();
    std::string read = conversion::ReadEffect(node, frames);
    for (const model::FrameRecord& frame : frames)
      read += "," + std::to_string(frame.frequency) + "/" + std::to_string(frame.volume) + "/" +
              std::to_string(frame.noise);
    effects.push_back(Dump(node) + read);
  }
  return effects;
}

// The queries that the texts read without nodes must answer as the tree does: the
// effects' own, and one whose paths nest and whose run has a single name.
const xml::TextQuery kQueries[] = {
    {{"Name", "Volumes", "Noises"}, "Frequencies/int"},
    {{"Frequencies", "Frequencies/int", "Name/Name", "int"}, "int"},
};

// A child's texts as the query reads them, one line each.
std::string TextsLine(const xml::ChildTexts& texts) {
  std::string line;
  for (const std::string_view text : texts.texts) line += std::string(text) + "\x01";
  line += "\x02";
  for (const std::string_view text : texts.run) line += std::string(text) + "\x01";
  return line;
}

// The same texts of every child element of the root in the whole tree.
std::vector<std::string> TreeTexts(const xml::XmlDocument* document, const xml::TextQuery& query) {
  std::vector<std::string> lines;
  for (xml::XmlNode* node = xml::FirstChild(xml::RootElement(document)); node != nullptr;
       node = xml::NextSibling(node)) {
    if (node->kind != xml::XmlNodeKind::ElementNode) continue;
    xml::ChildTexts texts;
    for (const std::string& path : query.texts)
      texts.texts.push_back(xml::NodeTextView(xml::NodeAtPath(node, path)));
    for (xml::XmlNode* run = xml::NodeAtPath(node, query.run); run != nullptr;
         run = xml::NextSibling(run))
      texts.run.push_back(xml::NodeTextView(run));
    lines.push_back(TextsLine(texts));
  }
  return lines;
}

// An effect as a line: its name and every frame.
std::string EffectLine(const std::string& name, const model::FrameList& frames) {
  std::string line = name;
  for (const model::FrameRecord& frame : frames)
    line += "," + std::to_string(frame.frequency) + "/" + std::to_string(frame.volume) + "/" +
            std::to_string(frame.noise);
  return line;
}

// The effects of the whole tree as ReadEffects reads them, one line each.
std::vector<std::string> TreeEffects(const xml::XmlDocument* document) {
  std::vector<std::string> lines;
  for (const model::Effect& effect : conversion::ReadEffects(document))
    lines.push_back(EffectLine(effect.name, effect.frames));
  return lines;
}

// What the command line's conversion reads of an input: its effects, one line each, and
// how the load ended.
struct EngineRead {
  std::vector<std::string> effects;
  xml::LoadResult result;
  conversion::Reading reading;
};

// The effects of `input` as the command line's conversion reads them.
EngineRead EngineEffects(const conversion::Input& input, test::MemoryFiles& files) {
  EngineRead read;
  model::FrameList frames;
  read.result = conversion::EachEffectOf(
      input, nullptr, files, frames,
      [&](std::string name, conversion::BankFrames bank) {
        Require(bank.empty());
        read.effects.push_back(EffectLine(name, frames));
      },
      read.reading);
  return read;
}

// Files holding `bytes` whose reads are at most `largest` bytes long and whose read number
// `n` fails or, unless `fails`, delivers nothing.
void PlanFault(test::MemoryFiles& files, const std::string& bytes, std::int32_t largest, int n,
               bool fails) {
  files.Put("in.fx", bytes);
  files.LimitReads(largest);
  if (fails) {
    files.FailRead(n);
  } else {
    files.ShortenRead(n, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  test::MemoryFiles files;
  files.Put("in.fx", input);

  const xml::LoadResult whole = xml::LoadFile("in.fx", files);
  xml::XmlDocument* document = whole.document;
  Require(document != nullptr || size == 0);
  Require(files.openHandles() == 0);
  {
    const std::vector<std::string> expected = EffectsOf(document);
    std::vector<std::string> got[2];
    for (int from = 0; from < 2; ++from) {
      model::FrameList frames;
      const xml::ElementVisitor visit = [&](xml::XmlNode* node) {
        frames.Clear();
        std::string read = conversion::ReadEffect(node, frames);
        for (const model::FrameRecord& frame : frames)
          read += "," + std::to_string(frame.frequency) + "/" + std::to_string(frame.volume) + "/" +
                  std::to_string(frame.noise);
        got[from].push_back(Dump(node) + read);
      };
      const xml::LoadResult streamed =
          from == 0 ? xml::StreamFile("in.fx", files, visit) : xml::StreamBytes(input, visit);
      Require(Outcome(streamed) == Outcome(whole));
      Require(streamed.document == nullptr);
      Require(got[from] == expected);
    }
    Require(files.openHandles() == 0);
  }
  // The texts read without nodes, from the file and from memory, are the tree's.
  for (const xml::TextQuery& query : kQueries) {
    const std::vector<std::string> expected = TreeTexts(document, query);
    for (int from = 0; from < 2; ++from) {
      std::vector<std::string> got;
      const xml::TextsVisitor visit = [&](const xml::ChildTexts& texts) {
        got.push_back(TextsLine(texts));
      };
      const xml::LoadResult streamed = from == 0
                                           ? xml::StreamTextsFile("in.fx", files, query, visit)
                                           : xml::StreamTextsBytes(input, query, visit);
      Require(Outcome(streamed) == Outcome(whole));
      Require(streamed.document == nullptr);
      Require(got == expected);
    }
    Require(files.openHandles() == 0);
  }
  // The command line's conversion, from the file and from bytes held, reads the tree's effects.
  {
    const std::vector<std::string> expected = TreeEffects(document);
    conversion::Input file;
    file.path = "in.fx";
    conversion::Input held;
    held.path = "-";
    held.held = true;
    held.bytes = input;
    for (const conversion::Input* from : {&file, &held}) {
      const EngineRead read = EngineEffects(*from, files);
      Require(Outcome(read.result) == Outcome(whole));
      Require(read.effects == expected);
      Require(!read.reading.failed);
      // Held bytes count whole; a file is read no further than parsing goes.
      if (from == &held || whole.status == xml::LoadStatus::kLoaded) {
        Require(read.reading.bytes == size);
      } else {
        Require(read.reading.bytes <= size);
      }
    }
    Require(files.openHandles() == 0);
  }
  // A read that fails or a file that ends early, planned alike for the whole tree and for the
  // conversion: the effects read before it and the ending are the same.
  if (size != 0) {
    const auto largest = static_cast<std::int32_t>(1 + data[0] % 97);
    const int n = 1 + static_cast<int>(data[size - 1] % 8);
    const bool fails = (data[size - 1] & 0x80) != 0;
    test::MemoryFiles treeFiles;
    PlanFault(treeFiles, input, largest, n, fails);
    const xml::LoadResult faulty = xml::LoadFile("in.fx", treeFiles);
    test::MemoryFiles engineFiles;
    PlanFault(engineFiles, input, largest, n, fails);
    conversion::Input file;
    file.path = "in.fx";
    const EngineRead read = EngineEffects(file, engineFiles);
    Require(Outcome(read.result) == Outcome(faulty));
    Require(read.effects == TreeEffects(faulty.document));
    Require(read.reading.failed == (fails && faulty.status == xml::LoadStatus::kReadError));
    Require(treeFiles.openHandles() == 0 && engineFiles.openHandles() == 0);
    xml::FreeDocument(faulty.document);
  }
  if (document != nullptr) {
    Require(test::CheckTree(*document).empty());
    Require(xml::RootElement(document) == document->rootElement);
    // The noise column adds a byte to lines, never a line.
    Require(Convert(document, platform::kIdYes, files) ==
            Convert(document, platform::kIdNo, files));
    xml::FreeDocument(document);
    Require(xml::RootElement(document) == nullptr);
  }

  const std::int32_t answer = size % 2 == 0 ? platform::kIdYes : platform::kIdNo;
  test::ScriptedDialogs dialogs;
  dialogs.AnswerPath("in.fx").AnswerPath("out.asm").AnswerQuestion(answer);
  conversion::RunConversion(dialogs, files);
  Require(files.openHandles() == 0);
  Require(!dialogs.calls().empty());
  xml::FreeAllDocuments();
  Require(xml::detail::LiveBlocks() == 0);
  return 0;
}
