#include "platform/terminal/dialogs_terminal.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace fx::platform {
namespace {

using namespace std::string_literals;

constexpr const char* kOpenTitle = "Selecciona un archivo con Fx de BroltTracker";
constexpr const char* kOpenFilter = "Efectos Brolt Tracker (.fx)|*.fx|Todos los archivos (*.*)|*.*";
constexpr const char* kSaveTitle = "Selecciona el archivo asm de destino";
constexpr const char* kSaveFilter = "Ensamblador z80 (.asm)|*.asm";
constexpr const char* kQuestion =
    "\xBF"
    "Deseas hacer el volcado de canal de ruidos?";

// The dialogs over a fixed input, collecting what they print.
struct Session {
  explicit Session(std::string input) : in(std::move(input)), dialogs(in, out) {}
  std::istringstream in;
  std::ostringstream out;
  TerminalDialogs dialogs;
};

struct YesNoCase {
  std::string input;
  std::int32_t answer;
};

TEST(TerminalDialogs, AskYesNoReadsTheAnswer) {
  const YesNoCase cases[] = {
      {"s\n", kIdYes},
      {"si\n", kIdYes},
      {"SI\n", kIdYes},
      {"s\xC3\xAD\n", kIdYes},  // "sí" typed on a UTF-8 terminal
      {"S\xC3\x8D\n", kIdYes},
      {"s\xED\n", kIdYes},  // ... and on an ISO-8859-1 one
      {"y\n", kIdYes},
      {"Yes\n", kIdYes},
      {"\n", kIdYes},  // Yes is the default
      {"n\n", kIdNo},
      {"  No \r\n", kIdNo},
      {"", 0},                       // end of input
      {"quiza\n\xBF?\nn\n", kIdNo},  // asks again until it understands
      {"x\n", 0},
      {"no", kIdNo},  // last line without its line end
  };
  for (const auto& c : cases) {
    Session session(c.input);
    EXPECT_EQ(session.dialogs.AskYesNo("Volcado de ruidos", kQuestion), c.answer) << c.input;
  }
}

TEST(TerminalDialogs, AskYesNoShowsTitleAndQuestionInUtf8) {
  Session session("\n");
  session.dialogs.AskYesNo("Volcado de ruidos", kQuestion);
  const std::string shown = session.out.str();
  EXPECT_NE(shown.find("Volcado de ruidos\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\xC2\xBF"
                       "Deseas hacer el volcado de canal de ruidos?"),
            std::string::npos)
      << shown;
}

struct PathCase {
  std::string input;
  std::string path;
};

TEST(TerminalDialogs, ChooseOpenFileTakesTheTypedPath) {
  const PathCase cases[] = {
      {"/tmp/efectos de prueba.fx\n", "/tmp/efectos de prueba.fx"},  // spaces are kept
      {"demo.fx\r\n", "demo.fx"},
      {"demo.fx", "demo.fx"},
      {"\n", ""},  // an empty line cancels
      {"", ""},    // so does the end of input
  };
  for (const auto& c : cases) {
    Session session(c.input);
    EXPECT_EQ(session.dialogs.ChooseOpenFile(kOpenTitle, "", kOpenFilter), c.path) << c.input;
    EXPECT_NE(session.out.str().find(kOpenTitle), std::string::npos);
  }
}

TEST(TerminalDialogs, ChooseSaveFileProposesTheDefaultName) {
  const PathCase cases[] = {
      {"\n", "efectos.asm"},
      {"salida/otro.asm\n", "salida/otro.asm"},
      {"sin_extension\n", "sin_extension"},
      {"", ""},
  };
  for (const auto& c : cases) {
    Session session(c.input);
    EXPECT_EQ(session.dialogs.ChooseSaveFile(kSaveTitle, "efectos.asm", kSaveFilter), c.path)
        << c.input;
    const std::string shown = session.out.str();
    EXPECT_NE(shown.find(kSaveTitle), std::string::npos) << shown;
    EXPECT_NE(shown.find("[efectos.asm]"), std::string::npos) << shown;
  }
}

TEST(TerminalDialogs, ChooseSaveFileWithoutProposedNameCancelsOnEmptyLine) {
  Session session("\n");
  EXPECT_EQ(session.dialogs.ChooseSaveFile(kSaveTitle, "", kSaveFilter), "");
}

TEST(TerminalDialogs, ShowMessageWaitsForOneLine) {
  Session session("cualquier cosa\nsiguiente.fx\n");
  session.dialogs.ShowMessage("Error!", "Ha ocurrido un error intentando abrir el archivo");
  const std::string shown = session.out.str();
  EXPECT_NE(shown.find("Error!\nHa ocurrido un error intentando abrir el archivo"),
            std::string::npos)
      << shown;
  EXPECT_EQ(session.dialogs.ChooseOpenFile(kOpenTitle, "", kOpenFilter), "siguiente.fx");
}

TEST(TerminalDialogs, EndOfInputCancelsEveryLaterQuestion) {
  Session session("");
  session.dialogs.InitDialogSupport();
  EXPECT_EQ(session.dialogs.ChooseOpenFile(kOpenTitle, "", kOpenFilter), "");
  session.dialogs.ShowMessage("Error!", "Ha ocurrido un error intentando abrir el archivo");
  EXPECT_EQ(session.dialogs.ChooseSaveFile(kSaveTitle, "efectos.asm", kSaveFilter), "");
  EXPECT_EQ(session.dialogs.AskYesNo("Volcado de ruidos", kQuestion), 0);
}

}  // namespace
}  // namespace fx::platform
