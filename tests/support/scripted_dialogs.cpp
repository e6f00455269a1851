#include "support/scripted_dialogs.hpp"

namespace fx::test {

void PrintTo(const DialogCall& call, std::ostream* out) {
  *out << call.operation << "(\"" << call.title << "\", \"" << call.text << "\", \"" << call.filter
       << "\")";
}

ScriptedDialogs& ScriptedDialogs::AnswerPath(std::string path) {
  paths_.push_back(std::move(path));
  return *this;
}

ScriptedDialogs& ScriptedDialogs::AnswerQuestion(std::int32_t answer) {
  answers_.push_back(answer);
  return *this;
}

void ScriptedDialogs::InitDialogSupport() {
  calls_.push_back({"InitDialogSupport", {}, {}, {}});
}

std::string ScriptedDialogs::NextPath() {
  if (paths_.empty()) return {};
  std::string path = std::move(paths_.front());
  paths_.pop_front();
  return path;
}

std::string ScriptedDialogs::ChooseOpenFile(std::string_view title, std::string_view defaultPath,
                                            std::string_view filter) {
  calls_.push_back(
      {"ChooseOpenFile", std::string(title), std::string(defaultPath), std::string(filter)});
  return NextPath();
}

std::string ScriptedDialogs::ChooseSaveFile(std::string_view title, std::string_view defaultPath,
                                            std::string_view filter) {
  calls_.push_back(
      {"ChooseSaveFile", std::string(title), std::string(defaultPath), std::string(filter)});
  return NextPath();
}

std::int32_t ScriptedDialogs::ShowMessage(std::string_view title, std::string_view text) {
  calls_.push_back({"ShowMessage", std::string(title), std::string(text), {}});
  return platform::kIdOk;
}

std::int32_t ScriptedDialogs::AskYesNo(std::string_view title, std::string_view text) {
  calls_.push_back({"AskYesNo", std::string(title), std::string(text), {}});
  if (answers_.empty()) return 0;
  const std::int32_t answer = answers_.front();
  answers_.pop_front();
  return answer;
}

}  // namespace fx::test
