// The dialogs as GTK 3 file choosers and message dialogs.
#include "platform/gtk/dialogs_gtk.hpp"

#include <gtk/gtk.h>

#include <clocale>
#include <string>
#include <vector>

#include "text/windows1252.hpp"

namespace fx::platform {

namespace {

using text::Windows1252ToUtf8;

// The Yes button's label: "_Sí" in UTF-8.
constexpr const char* kYesLabel = "_S\xC3\xAD";

// A Windows file pattern as a GTK glob.
std::string GlobFromPattern(std::string_view pattern) {
  if (pattern == "*.*") return "*";
  std::string glob;
  for (const char c : pattern) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      glob += '[';
      glob += lower ? c : static_cast<char>(c - 'A' + 'a');
      glob += lower ? static_cast<char>(c - 'a' + 'A') : c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

// The pieces of `text` between the separators `separator`, each trimmed of
// spaces when `trim` is set.
std::vector<std::string_view> Split(std::string_view text, char separator, bool trim) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto end = text.find(separator);
    std::string_view piece = text.substr(0, end);
    if (trim) {
      const auto first = piece.find_first_not_of(' ');
      piece = first == std::string_view::npos
                  ? std::string_view()
                  : piece.substr(first, piece.find_last_not_of(' ') - first + 1);
    }
    pieces.push_back(piece);
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

// Adds the file types of `filter` to `chooser`, the first one selected.
void AddFilters(GtkFileChooser* chooser, std::string_view filter) {
  bool first = true;
  for (const FileType& type : FileTypesFromFilter(filter)) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, type.label.c_str());
    for (const std::string& glob : type.globs)
      gtk_file_filter_add_pattern(gtk_filter, glob.c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);
    if (first) gtk_file_chooser_set_filter(chooser, gtk_filter);
    first = false;
  }
}

// Runs `dialog` modally; its response. The extra reference keeps the object
// alive for the caller even when another client destroyed the window.
gint RunDialog(GtkWidget* dialog) {
  g_object_ref(dialog);
  return gtk_dialog_run(GTK_DIALOG(dialog));
}

// Destroys a dialog that RunDialog ran and lets GTK take it off the screen
// before the run goes on.
void CloseDialog(GtkWidget* dialog) {
  gtk_widget_destroy(dialog);
  g_object_unref(dialog);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  gdk_display_flush(gdk_display_get_default());
}

std::string ChooseFile(GtkFileChooserAction action, std::string_view title,
                       std::string_view defaultPath, std::string_view filter) {
  const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      Windows1252ToUtf8(title).c_str(), nullptr, action, "_Cancelar", GTK_RESPONSE_CANCEL,
      save ? "_Guardar" : "_Abrir", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  // Start in the current folder, as the Windows dialog does with an empty
  // initial folder (GTK would otherwise open on the recent files).
  if (gchar* here = g_get_current_dir()) {
    gtk_file_chooser_set_current_folder(chooser, here);
    g_free(here);
  }
  AddFilters(chooser, filter);
  // Only a save dialog has a name field to propose a name in.
  if (save && !defaultPath.empty()) {
    gtk_file_chooser_set_current_name(chooser, Windows1252ToUtf8(defaultPath).c_str());
  }

  std::string path;
  if (RunDialog(dialog) == GTK_RESPONSE_ACCEPT) {
    // The file system's own bytes, not a display name or a URI.
    if (gchar* chosen = gtk_file_chooser_get_filename(chooser)) {
      path = chosen;
      g_free(chosen);
    }
  }
  CloseDialog(dialog);
  return path;
}

// A message box without icon; `yesNo` gives it the Yes and No buttons, Yes
// the default, instead of OK. The GTK response it was closed with.
gint RunMessage(std::string_view title, std::string_view text, bool yesNo) {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             yesNo ? GTK_BUTTONS_NONE : GTK_BUTTONS_OK, "%s",
                                             Windows1252ToUtf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), Windows1252ToUtf8(title).c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  if (yesNo) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), kYesLabel, GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO,
                           nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  }
  const gint response = RunDialog(dialog);
  CloseDialog(dialog);
  return response;
}

class GtkDialogs final : public Dialogs {
 public:
  // GTK itself was set up by OpenGtkDialogs, which had to open the display.
  void InitDialogSupport() override { g_set_application_name("fx2asm"); }

  std::string ChooseOpenFile(std::string_view title, std::string_view defaultPath,
                             std::string_view filter) override {
    return ChooseFile(GTK_FILE_CHOOSER_ACTION_OPEN, title, defaultPath, filter);
  }

  std::string ChooseSaveFile(std::string_view title, std::string_view defaultPath,
                             std::string_view filter) override {
    return ChooseFile(GTK_FILE_CHOOSER_ACTION_SAVE, title, defaultPath, filter);
  }

  std::int32_t ShowMessage(std::string_view title, std::string_view text) override {
    RunMessage(title, text, false);
    return kIdOk;  // the box has no other way out
  }

  // Anything but the Yes button, a closed box or Escape among it, is No.
  std::int32_t AskYesNo(std::string_view title, std::string_view text) override {
    return RunMessage(title, text, true) == GTK_RESPONSE_YES ? kIdYes : kIdNo;
  }
};

}  // namespace

std::vector<FileType> FileTypesFromFilter(std::string_view filter) {
  std::vector<std::string_view> pieces;
  if (!filter.empty()) {
    for (const std::string_view piece : Split(filter, '|', false)) {
      if (piece.empty()) break;
      pieces.push_back(piece);
    }
  }
  std::vector<FileType> types;
  for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
    FileType type{Windows1252ToUtf8(pieces[i]), {}};
    for (const std::string_view pattern : Split(pieces[i + 1], ';', true)) {
      if (!pattern.empty()) type.globs.push_back(GlobFromPattern(pattern));
    }
    types.push_back(std::move(type));
  }
  return types;
}

std::unique_ptr<Dialogs> OpenGtkDialogs() {
  const bool display = gtk_init_check(nullptr, nullptr) == TRUE;
  // GTK takes the user's locale for its own texts; numbers keep the C form
  // for the rest of the program.
  std::setlocale(LC_NUMERIC, "C");
  if (!display) return nullptr;
  return std::make_unique<GtkDialogs>();
}

}  // namespace fx::platform
