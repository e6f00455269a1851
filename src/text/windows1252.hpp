// Windows-1252, the code page of the program's own texts, shown where the system
// wants UTF-8 (GTK, the terminal, web pages).
#pragma once

#include <string>
#include <string_view>

namespace fx::text {

// `text` (Windows-1252) as UTF-8, up to its first zero byte; the five bytes that
// the code page leaves undefined become the C1 control of the same number.
std::string Windows1252ToUtf8(std::string_view text);

}  // namespace fx::text
