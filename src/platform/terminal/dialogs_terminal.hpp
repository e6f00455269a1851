// The dialogs asked as questions on a text terminal, for a session without a
// display.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/dialogs.hpp"

namespace fx::platform {

// Asks every dialog as lines of text: prompts to `out`, answers read from `in`.
class TerminalDialogs final : public Dialogs {
 public:
  // Talks through `in` and `out`, which must outlive the object.
  TerminalDialogs(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  void InitDialogSupport() override;
  std::string ChooseOpenFile(std::string_view title, std::string_view defaultPath,
                             std::string_view filter) override;
  std::string ChooseSaveFile(std::string_view title, std::string_view defaultPath,
                             std::string_view filter) override;
  std::int32_t ShowMessage(std::string_view title, std::string_view text) override;
  std::int32_t AskYesNo(std::string_view title, std::string_view text) override;

 private:
  // Writes a Windows-1252 text to `out_` as UTF-8.
  void Show(std::string_view windows1252);
  // Reads one line without its line end; false at the end of input.
  bool ReadAnswer(std::string& line);

  // Where the answers come from.
  std::istream& in_;
  // Where the prompts go.
  std::ostream& out_;
};

// True when standard input and standard error are both terminals.
bool HaveTerminal();

// TerminalDialogs over standard input and standard error.
std::unique_ptr<Dialogs> OpenTerminalDialogs();

}  // namespace fx::platform
