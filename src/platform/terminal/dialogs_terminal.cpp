#include "platform/terminal/dialogs_terminal.hpp"

#include <unistd.h>

#include <iostream>

#include "text/windows1252.hpp"

namespace fx::platform {

namespace {

std::string_view TrimSpaces(std::string_view text) {
  constexpr std::string_view kSpaces = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpaces);
  return text.substr(first, last - first + 1);
}

// The answer to a Yes/No question: kIdYes, kIdNo, or 0 when it is neither.
// "sí" may come as UTF-8 or as ISO-8859-1 bytes, in either case.
std::int32_t ParseYesNo(std::string_view line) {
  std::string answer(TrimSpaces(line));
  for (char& c : answer) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (answer.empty()) return kIdYes;
  for (std::string_view yes : {"s", "si", "y", "yes", "s\xC3\xAD", "s\xC3\x8D", "s\xED", "s\xCD"}) {
    if (answer == yes) return kIdYes;
  }
  if (answer == "n" || answer == "no") return kIdNo;
  return 0;
}

}  // namespace

void TerminalDialogs::Show(std::string_view windows1252) {
  out_ << text::Windows1252ToUtf8(windows1252);
}

bool TerminalDialogs::ReadAnswer(std::string& line) {
  out_.flush();
  if (!std::getline(in_, line)) {
    out_ << '\n';
    out_.flush();
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void TerminalDialogs::InitDialogSupport() {}

std::string TerminalDialogs::ChooseOpenFile(std::string_view title,
                                            std::string_view /*defaultPath*/,
                                            std::string_view /*filter*/) {
  out_ << '\n';
  Show(title);
  Show("\nRuta del archivo (Intro sin texto cancela): ");
  std::string path;
  if (!ReadAnswer(path)) return {};
  return path;
}

std::string TerminalDialogs::ChooseSaveFile(std::string_view title, std::string_view defaultPath,
                                            std::string_view /*filter*/) {
  out_ << '\n';
  Show(title);
  Show("\nRuta del archivo");
  if (!defaultPath.empty()) {
    Show(" [");
    Show(defaultPath);
    Show("] (Intro sin texto toma este nombre)");
  } else {
    Show(" (Intro sin texto cancela)");
  }
  Show(": ");
  std::string path;
  if (!ReadAnswer(path)) return {};
  if (path.empty()) return std::string(defaultPath);
  return path;
}

std::int32_t TerminalDialogs::ShowMessage(std::string_view title, std::string_view text) {
  out_ << '\n';
  Show(title);
  out_ << '\n';
  Show(text);
  Show("\nPulsa Intro para continuar.");
  std::string ignored;
  ReadAnswer(ignored);
  return kIdOk;
}

std::int32_t TerminalDialogs::AskYesNo(std::string_view title, std::string_view text) {
  out_ << '\n';
  Show(title);
  out_ << '\n';
  Show(text);
  Show(" [S/n]: ");
  std::string line;
  while (ReadAnswer(line)) {
    if (const std::int32_t answer = ParseYesNo(line); answer != 0) return answer;
    Show("Responde s (s\xED) o n (no) [S/n]: ");
  }
  return 0;
}

bool HaveTerminal() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
}

std::unique_ptr<Dialogs> OpenTerminalDialogs() {
  return std::make_unique<TerminalDialogs>(std::cin, std::cerr);
}

}  // namespace fx::platform
