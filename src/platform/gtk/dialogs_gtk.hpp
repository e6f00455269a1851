// The dialogs as GTK 3 windows, and what they make of the Windows-style texts
// they are given, apart from GTK itself.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.hpp"

namespace fx::platform {

// Sets GTK up and gives its dialogs; none when no display can be opened.
std::unique_ptr<Dialogs> OpenGtkDialogs();

// One entry of a file chooser's type list.
struct FileType {
  // The label shown, in UTF-8.
  std::string label;
  // GTK globs; a file matching any of them is shown.
  std::vector<std::string> globs;
};

// The entries of a filter text "label|pattern|label|pattern", in order. As in
// the Windows list, an empty piece ends the list and a label without a pattern
// is dropped; a pattern may hold several globs separated by ';'. "*.*" stands
// for every file and letters match in either case, as on Windows.
std::vector<FileType> FileTypesFromFilter(std::string_view filter);

}  // namespace fx::platform
