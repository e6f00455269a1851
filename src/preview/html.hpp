// Texts made safe for an HTML page.
#pragma once

#include <string>
#include <string_view>

namespace fx::preview {

// Text of unknown form as clean UTF-8: byte sequences that are not UTF-8 become
// U+FFFD and control characters a blank.
std::string CleanUtf8(std::string_view text);

// A Windows-1252 text (an effect's name) as clean UTF-8, control characters (line
// ends, C1 codes) as blanks; it ends at its first zero byte.
std::string CleanWindows1252(std::string_view text);

// Clean UTF-8 as a JSON string, quotes included, safe inside a <script> element:
// "<", ">" and "&" escaped (no "</script>" or "<!--" can form), and U+2028 and
// U+2029, which end a line in older JavaScript, escaped too.
std::string JsonString(std::string_view utf8);

// UTF-8 text with &, <, >, " and ' escaped, fit for element content and quoted
// attribute values.
std::string EscapeHtml(std::string_view utf8);

// Text of unknown form as escaped UTF-8: byte sequences that are not UTF-8 become
// U+FFFD and control characters a blank, so every byte of it shows.
std::string HtmlFromUtf8(std::string_view text);

// A Windows-1252 text (an effect's name) as escaped UTF-8, control characters
// (line ends, C1 codes) as blanks; it ends at its first zero byte.
std::string HtmlFromWindows1252(std::string_view text);

}  // namespace fx::preview
