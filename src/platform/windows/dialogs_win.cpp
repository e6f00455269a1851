// The user dialogs on Windows: the common file dialogs and message boxes, ANSI forms.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/dialogs.hpp"

namespace fx::platform {
namespace {

// The message boxes' own results are the answer codes that the program compares with.
static_assert(IDOK == kIdOk && IDYES == kIdYes && IDNO == kIdNo);

// The file-name buffer: the proposed name in, the chosen path out.
constexpr std::size_t kFileNameSize = 260;
// OPENFILENAMEA up to lpTemplateName (OPENFILENAME_SIZE_VERSION_400A): the form
// every Windows version accepts.
constexpr DWORD kOpenFileNameSize =
    offsetof(OPENFILENAMEA, lpTemplateName) + sizeof(OPENFILENAMEA::lpTemplateName);
#if !defined(_WIN64)
static_assert(kOpenFileNameSize == 76, "OPENFILENAMEA up to lpTemplateName is 76 bytes");
#endif
// Both file dialogs: no read-only box, the current folder left as it was, a typed
// name must lie in an existing folder, Explorer style. No overwrite question and
// no default extension.
constexpr DWORD kFileDialogFlags =
    OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_EXPLORER;
static_assert(kFileDialogFlags == 0x8080C);
// The common control classes registered before the first dialog.
constexpr DWORD kCommonControls = ICC_TAB_CLASSES | ICC_HOTKEY_CLASS | ICC_DATE_CLASSES |
                                  ICC_USEREX_CLASSES | ICC_INTERNET_CLASSES;
static_assert(kCommonControls == 0xB48);

// "label|pattern|..." as the system's list: bars become zero bytes, and the
// list ends with three zero bytes (two here, plus the string's terminator).
std::string SystemFilterList(std::string_view filter) {
  std::string list(filter);
  std::replace(list.begin(), list.end(), '|', '\0');
  list.append(2, '\0');
  return list;
}

// The foreground window when it belongs to this process; the dialogs' owner.
HWND OwnerWindow() {
  HWND window = GetForegroundWindow();
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process == GetCurrentProcessId() ? window : nullptr;
}

class WindowsDialogs final : public Dialogs {
 public:
  void InitDialogSupport() override {
    INITCOMMONCONTROLSEX controls{};
    static_assert(sizeof(controls) == 8);
    controls.dwSize = sizeof(controls);
    controls.dwICC = kCommonControls;
    InitCommonControlsEx(&controls);
    CoInitialize(nullptr);
  }

  std::string ChooseOpenFile(std::string_view title, std::string_view defaultPath,
                             std::string_view filter) override {
    return ChooseFile(title, defaultPath, filter, GetOpenFileNameA);
  }

  std::string ChooseSaveFile(std::string_view title, std::string_view defaultPath,
                             std::string_view filter) override {
    return ChooseFile(title, defaultPath, filter, GetSaveFileNameA);
  }

  std::int32_t ShowMessage(std::string_view title, std::string_view text) override {
    return Box(title, text, MB_OK);
  }

  std::int32_t AskYesNo(std::string_view title, std::string_view text) override {
    return Box(title, text, MB_YESNO);
  }

 private:
  using FileDialogCall = BOOL(WINAPI*)(LPOPENFILENAMEA);

  // No memory for the texts means no dialog and empty text, as a cancel would give.
  static std::string ChooseFile(std::string_view title, std::string_view defaultPath,
                                std::string_view filter, FileDialogCall call) noexcept {
    try {
      const std::string filters = SystemFilterList(filter);
      const std::string caption(title);
      std::array<char, kFileNameSize> fileName{};
      std::copy_n(defaultPath.begin(), std::min(defaultPath.size(), kFileNameSize - 1),
                  fileName.begin());

      OPENFILENAMEA dialog;
      std::memset(&dialog, 0, sizeof(dialog));
      dialog.lStructSize = kOpenFileNameSize;
      dialog.hwndOwner = OwnerWindow();
      dialog.lpstrFilter = filters.c_str();
      dialog.nFilterIndex = 1;
      dialog.lpstrFile = fileName.data();
      dialog.nMaxFile = kFileNameSize;
      dialog.lpstrInitialDir = "";
      dialog.lpstrTitle = caption.c_str();
      dialog.Flags = kFileDialogFlags;
      if (!call(&dialog)) return {};
      // Zero-filled first, so the buffer stays terminated whatever the system put in it.
      return std::string(fileName.data(), strnlen(fileName.data(), fileName.size()));
    } catch (const std::bad_alloc&) {
      return {};
    }
  }

  // No memory for the texts counts as a box that could not be shown.
  static std::int32_t Box(std::string_view title, std::string_view text, UINT style) noexcept {
    try {
      const std::string caption(title);
      const std::string message(text);
      return MessageBoxA(OwnerWindow(), message.c_str(), caption.c_str(), style);
    } catch (const std::bad_alloc&) {
      return 0;
    }
  }
};

}  // namespace

std::unique_ptr<Dialogs> OpenSystemDialogs(std::string& /*why*/) {
  return std::make_unique<WindowsDialogs>();
}

}  // namespace fx::platform
