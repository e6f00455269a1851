// The whole conversion: the dialogs, the effect loop and the final message.
#pragma once

#include "platform/dialogs.hpp"
#include "platform/os_file.hpp"

namespace fx::conversion {

// Asks for the effects file and the destination, asks whether to write the noise
// column, writes the listing of every effect and tells the user how it went.
// Files are read and written through `os`. Everything the run opened is
// released before it returns.
void RunConversion(platform::Dialogs& dialogs, platform::OsFiles& os);

}  // namespace fx::conversion
