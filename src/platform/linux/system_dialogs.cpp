// The dialogs of the Linux build: GTK when a display can be opened, the
// terminal otherwise.
#include "platform/dialogs.hpp"
#include "platform/gtk/dialogs_gtk.hpp"
#include "platform/terminal/dialogs_terminal.hpp"

namespace fx::platform {

std::unique_ptr<Dialogs> OpenSystemDialogs(std::string& why) {
  if (auto gtk = OpenGtkDialogs()) return gtk;
  if (HaveTerminal()) return OpenTerminalDialogs();
  why =
      "no se puede mostrar ning\xC3\xBAn di\xC3\xA1logo: no se pudo abrir la pantalla gr\xC3\xA1"
      "fica (DISPLAY o WAYLAND_DISPLAY) y la entrada o la salida de errores no es un terminal";
  return nullptr;
}

}  // namespace fx::platform
