// The user dialogs: two file choosers and two message boxes, all modal. One
// implementation file per backend, chosen at build time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dialog_answers.hpp"

namespace fx::platform {

// Every text passed in is Windows-1252; paths come back as the file system's bytes.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Prepares the system's dialog support; called once before any dialog.
  virtual void InitDialogSupport() = 0;
  // Asks for a file to read; the chosen path, or empty text on cancel or failure.
  // `filter` is "label|pattern|label|pattern...", the first pair selected.
  virtual std::string ChooseOpenFile(std::string_view title, std::string_view defaultPath,
                                     std::string_view filter) = 0;
  // Asks for a file to write, proposing `defaultPath`; never asks before overwriting.
  virtual std::string ChooseSaveFile(std::string_view title, std::string_view defaultPath,
                                     std::string_view filter) = 0;
  // Shows a message with one OK button; kIdOk, or 0 when no box could be shown.
  virtual std::int32_t ShowMessage(std::string_view title, std::string_view text) = 0;
  // Asks a Yes/No question: kIdYes, kIdNo, or 0 when no box could be shown.
  virtual std::int32_t AskYesNo(std::string_view title, std::string_view text) = 0;
};

// The dialogs this build talks through, or nullptr when none can be had (for
// instance no display and no terminal); `why` then says what is missing.
std::unique_ptr<Dialogs> OpenSystemDialogs(std::string& why);

}  // namespace fx::platform
