/*
 * Runs whole conversions through RunConversion, with scripted dialogs in place of real ones and
 * files in a temporary folder. A test queues its answers in the order the dialogs ask for them,
 * runs, and then compares the recorded calls and the bytes of the listing. A full run goes from
 * the open dialog to the save dialog, the noise question and a closing message; a path that cannot
 * be used brings its own dialog back. A path dialog with no answer left counts as cancelled, which
 * is how the refused runs end.
 */
#include "conversion/run.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/counting_files.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_folder.hpp"

namespace fx::conversion {
namespace {

using fx::test::CountingFiles;
using fx::test::DialogCall;
using fx::test::ReadFileBytes;
using fx::test::ScriptedDialogs;
using fx::test::TempFolder;
using fx::test::WriteFileBytes;

const std::string kExamples = FX_EXAMPLES;
// The expected calls. Accented letters in the texts are single bytes, such as \xED for an accented
// i, and not UTF-8.
const DialogCall kInit{"InitDialogSupport", "", "", ""};
const DialogCall kOpen{"ChooseOpenFile", "Selecciona un archivo con Fx de BroltTracker", "",
                       "Efectos Brolt Tracker (.fx)|*.fx|Todos los archivos (*.*)|*.*"};
const DialogCall kSave{"ChooseSaveFile", "Selecciona el archivo asm de destino", "efectos.asm",
                       "Ensamblador z80 (.asm)|*.asm"};
// The literal is split after \xBF because a hex escape takes in every hex digit that follows it,
// and the D and e of the next word are hex digits.
const DialogCall kNoise{"AskYesNo", "Volcado de ruidos",
                        "\xBF"
                        "Deseas hacer el volcado de canal de ruidos?",
                        ""};
const DialogCall kOpenFailed{"ShowMessage", "Error!",
                             "Ha ocurrido un error intentando abrir el archivo", ""};
const DialogCall kCreateFailed{"ShowMessage", "Error!",
                               "No se ha podido crear el archivo de destino", ""};

DialogCall Done(const std::string& text) {
  return {"ShowMessage", "Hecho!", text, ""};
}

// An effects file whose root holds `effects`.
std::string EffectsFile(const std::string& effects) {
  return "<?xml version=\"1.0\"?>\n<FxFile>" + effects + "</FxFile>\n";
}

// One effect with a single frame of the given frequency.
std::string Effect(const std::string& name, int frequency) {
  return "<Fx><Name>" + name +
         "</Name><Volumes>Dw==</Volumes><Noises>AQ==</Noises>"
         "<Frequencies><int>" +
         std::to_string(frequency) + "</int></Frequencies></Fx>";
}

// Google Test builds a new fixture for each test, so each one starts with its own folder and an
// empty script. The folder has to be declared before the output path, whose initializer uses it.
class RunTest : public ::testing::Test {
 protected:
  // Writes an effects file into the test folder and gives its path.
  std::string Input(const std::string& bytes) {
    // The counter gives each call its own file name, so one script can queue several inputs.
    const std::string path = dir.File("in" + std::to_string(++inputs) + ".fx");
    WriteFileBytes(path, bytes);
    return path;
  }
  void Run() { RunConversion(dialogs, os); }

  TempFolder dir;
  CountingFiles os;
  ScriptedDialogs dialogs;
  std::string out = dir.File("out.asm");
  int inputs = 0;
};

TEST_F(RunTest, ConvertsTheExampleWithEveryDialogInOrder) {
  struct Case {
    std::int32_t answer;
    const char* expected;
  };
  // 6 and 7 are the Yes and No results of a Windows message box; 0 is neither and is expected to
  // count as No.
  for (const Case& c : {Case{6, "demo-si.asm"}, Case{7, "demo-no.asm"}, Case{0, "demo-no.asm"}}) {
    SCOPED_TRACE(c.answer);
    // A new script for each case, since the calls are recorded from the start of the script and
    // would otherwise add up.
    ScriptedDialogs script;
    script.AnswerPath(kExamples + "/demo.fx").AnswerPath(out).AnswerQuestion(c.answer);
    RunConversion(script, os);
    EXPECT_EQ(script.calls(), (std::vector<DialogCall>{kInit, kOpen, kSave, kNoise,
                                                       Done("Total de efectos convertidos: 4")}));
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(kExamples + "/" + c.expected));
  }
}

TEST_F(RunTest, CancelInTheOpenDialogEndsAfterTheMessage) {
  Run();
  EXPECT_EQ(dialogs.calls(), (std::vector<DialogCall>{kInit, kOpen, kOpenFailed}));
  // No input was written here, so an empty folder shows that the cancelled run created nothing.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(RunTest, FilesThatCannotBeLoadedBringTheOpenDialogBack) {
  // A missing file, an empty one and a folder each bring the dialog back without a message; the
  // fourth path loads, hence four open calls in a row.
  dialogs.AnswerPath(dir.File("missing.fx"))
      .AnswerPath(Input(""))
      .AnswerPath(dir.path().string())
      .AnswerPath(Input(EffectsFile(Effect("A", 1))))
      .AnswerPath(out)
      .AnswerQuestion(6);
  Run();
  EXPECT_EQ(dialogs.calls(),
            (std::vector<DialogCall>{kInit, kOpen, kOpen, kOpen, kOpen, kSave, kNoise,
                                     Done("Total de efectos convertidos: 1")}));
}

TEST_F(RunTest, DestinationsThatCannotBeCreatedBringTheSaveDialogBack) {
  // The first destination lies in a folder that does not exist. Only the save dialog is repeated:
  // the loaded effects are kept and the input is not asked for again.
  dialogs.AnswerPath(Input(EffectsFile("")))
      .AnswerPath(dir.File("missing/out.asm"))
      .AnswerPath(out)
      .AnswerQuestion(7);
  Run();
  EXPECT_EQ(dialogs.calls(), (std::vector<DialogCall>{kInit, kOpen, kSave, kSave, kNoise,
                                                      Done("Total de efectos convertidos: 0")}));
  // A root without children: an empty listing.
  EXPECT_TRUE(std::filesystem::exists(out));
  EXPECT_EQ(ReadFileBytes(out), "");
}

TEST_F(RunTest, CancelInTheSaveDialogEndsAfterTheMessage) {
  dialogs.AnswerPath(Input(EffectsFile(Effect("A", 1))));
  Run();
  EXPECT_EQ(dialogs.calls(), (std::vector<DialogCall>{kInit, kOpen, kSave, kCreateFailed}));
  // The cancel comes after the input was loaded, and still no destination is left behind.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(RunTest, EffectsAreNumberedInOrderAndOtherNodesAreNotEffects) {
  // The comment and the processing instruction are siblings of the effects. Counting them would
  // give a total of 5 and leave gaps in the label numbers.
  dialogs
      .AnswerPath(Input(EffectsFile(Effect("A", 1) + "<!-- pausa -->" + Effect("B", 2) +
                                    "<?marca x?>" + Effect("C", 3))))
      .AnswerPath(out)
      .AnswerQuestion(7);
  Run();
  EXPECT_EQ(dialogs.calls().back(), Done("Total de efectos convertidos: 3"));
  // Answer 7 leaves the noise bytes out, so a frame is two bytes: frequency 1 at volume 15 gives
  // $01, $0F. Each effect closes with its own $FF.
  EXPECT_EQ(ReadFileBytes(out),
            ";A\r\nEFECTO0:\tDB $01, $0F\r\n\t\t\tDB $FF\r\n"
            ";B\r\nEFECTO1:\tDB $02, $0F\r\n\t\t\tDB $FF\r\n"
            ";C\r\nEFECTO2:\tDB $03, $0F\r\n\t\t\tDB $FF\r\n");
}

TEST_F(RunTest, AFileWithNoRootElementIsRefusedBeforeAnyDestination) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* where;
  };
  const Case cases[] = {
      {"garbage", "this is no XML at all", "l\xEDnea 1, columna 1: error de sintaxis"},
      {"an encoding Expat does not know",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<FxFile></FxFile>",
       "l\xEDnea 1, columna "},
      {"only a declaration", "<?xml version=\"1.0\"?>\n",
       "l\xEDnea 2, columna 1: no se ha encontrado ning\xFAn elemento"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(out, "previous listing");
    ScriptedDialogs script;
    script.AnswerPath(Input(c.bytes));
    RunConversion(script, os);
    // The start-up call, the open dialog, the error message, the open dialog again and, with the
    // script used up, the message that ends the run. The assert has to stop the test on a shorter
    // list, since the indices below rely on it. The save dialog is not reached, so the earlier
    // listing stays.
    ASSERT_EQ(script.calls().size(), 5u);
    EXPECT_EQ(script.calls()[2].operation, "ShowMessage");
    EXPECT_EQ(script.calls()[2].title, "Error!");
    EXPECT_NE(script.calls()[2].text.find(c.where), std::string::npos) << script.calls()[2].text;
    EXPECT_EQ(script.calls()[3], kOpen);
    EXPECT_EQ(script.calls()[4], kOpenFailed);
    EXPECT_EQ(ReadFileBytes(out), "previous listing");
  }
}

TEST_F(RunTest, ADamagedFileIsConvertedAsFarAsItGoesWithAWarning) {
  dialogs.AnswerPath(Input("<FxFile>\n" + Effect("A", 1) + "\n<Fx><Name>B</Fx>"))
      .AnswerPath(out)
      .AnswerQuestion(7);
  Run();
  const DialogCall& last = dialogs.calls().back();
  EXPECT_EQ(last.title, "Hecho!");
  // rfind from position 0 tests how the text begins: first the usual total, then a blank line and
  // the place of the damage.
  EXPECT_EQ(last.text.rfind("Total de efectos convertidos: 2\n\n", 0), 0u) << last.text;
  EXPECT_NE(last.text.find("l\xEDnea 3, columna "), std::string::npos) << last.text;
  EXPECT_EQ(ReadFileBytes(out),
            ";A\r\nEFECTO0:\tDB $01, $0F\r\n\t\t\tDB $FF\r\n;B\r\nEFECTO1:\tDB $FF\r\n");
}

const DialogCall kIncomplete{
    "ShowMessage", "Error!",
    "El archivo de destino est\xE1 incompleto: no se ha podido escribir entero.", ""};

TEST_F(RunTest, AListingThatCouldNotBeWrittenWholeIsAnError) {
  // The first write takes a single byte of the listing, so the closing message has to be the error
  // and not the total.
  os.ShortenWrite(1, 1);
  dialogs.AnswerPath(kExamples + "/demo.fx").AnswerPath(out).AnswerQuestion(6);
  Run();
  EXPECT_EQ(dialogs.calls().back(), kIncomplete);
}

TEST_F(RunTest, AListingOnAFullDiskIsAnError) {
  // This Linux device can be opened for writing but fails each write for lack of space, which
  // brings a real system error into the run. Where it does not exist, the test is skipped.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  dialogs.AnswerPath(kExamples + "/demo.fx").AnswerPath("/dev/full").AnswerQuestion(6);
  Run();
  EXPECT_EQ(dialogs.calls().back(), kIncomplete);
}

TEST_F(RunTest, TheDamageIsToldInSpanish) {
  // An XML declaration inside the root: Expat's "XML or text declaration not at
  // start of entity".
  dialogs.AnswerPath(Input("<FxFile>" + Effect("A", 1) + "<?xml version=\"1.0\"?></FxFile>"))
      .AnswerPath(out)
      .AnswerQuestion(7);
  Run();
  // The whole translated phrase is searched for, so an English message passed on from Expat would
  // fail here.
  EXPECT_NE(dialogs.calls().back().text.find(
                "declaraci\xF3n XML o de texto fuera del principio de la entidad"),
            std::string::npos)
      << dialogs.calls().back().text;
}

}  // namespace
}  // namespace fx::conversion
