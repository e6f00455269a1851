// The dialog program's conversion as the benchmark times it: the same run, with the
// dialogs answered from the command line instead of shown.
// Usage: dialog_path EFFECTS_FILE LISTING yes|no
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/run.hpp"
#include "platform/dialogs.hpp"
#include "platform/os_file.hpp"

namespace {

// Gives the paths and the noise answer it was made with; every message is dropped.
class AnsweredDialogs final : public fx::platform::Dialogs {
 public:
  AnsweredDialogs(std::string input, std::string output, bool noise)
      : input_(std::move(input)), output_(std::move(output)), noise_(noise) {}
  void InitDialogSupport() override {}
  std::string ChooseOpenFile(std::string_view, std::string_view, std::string_view) override {
    return std::exchange(input_, {});
  }
  std::string ChooseSaveFile(std::string_view, std::string_view, std::string_view) override {
    return std::exchange(output_, {});
  }
  std::int32_t ShowMessage(std::string_view, std::string_view) override {
    return fx::platform::kIdOk;
  }
  std::int32_t AskYesNo(std::string_view, std::string_view) override {
    return noise_ ? fx::platform::kIdYes : fx::platform::kIdNo;
  }

 private:
  std::string input_;
  std::string output_;
  bool noise_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dialog_path EFFECTS_FILE LISTING yes|no\n");
    return 2;
  }
  AnsweredDialogs dialogs(argv[1], argv[2], std::string_view(argv[3]) == "yes");
  fx::conversion::RunConversion(dialogs, fx::platform::SystemFiles());
  return 0;
}
