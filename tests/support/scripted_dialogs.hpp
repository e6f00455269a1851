// Dialogs answered from a script, recording every call: the backend of the tests.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dialogs.hpp"

namespace fx::test {

// One dialog call with its arguments.
struct DialogCall {
  std::string operation;  // "InitDialogSupport", "ChooseOpenFile", ...
  std::string title;
  std::string text;  // message text, or the proposed name of a file dialog
  std::string filter;
  // Same operation with the same arguments.
  bool operator==(const DialogCall&) const = default;
};

// Shows a recorded call in failure messages.
void PrintTo(const DialogCall& call, std::ostream* out);

// Answers file dialogs with queued paths and questions with queued numbers;
// an empty queue answers as a cancel (empty path) or 0.
class ScriptedDialogs final : public platform::Dialogs {
 public:
  // Queues the answer of the next file dialog.
  ScriptedDialogs& AnswerPath(std::string path);
  // Queues the answer of the next AskYesNo.
  ScriptedDialogs& AnswerQuestion(std::int32_t answer);
  // Every call so far, in order.
  const std::vector<DialogCall>& calls() const { return calls_; }

  void InitDialogSupport() override;
  std::string ChooseOpenFile(std::string_view title, std::string_view defaultPath,
                             std::string_view filter) override;
  std::string ChooseSaveFile(std::string_view title, std::string_view defaultPath,
                             std::string_view filter) override;
  std::int32_t ShowMessage(std::string_view title, std::string_view text) override;
  std::int32_t AskYesNo(std::string_view title, std::string_view text) override;

 private:
  std::string NextPath();

  std::deque<std::string> paths_;
  std::deque<std::int32_t> answers_;
  std::vector<DialogCall> calls_;
};

}  // namespace fx::test
