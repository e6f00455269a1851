// The preview page's script and style sheet (page.js, page.css), built in, with
// the SHA-256 of each in hexadecimal.
#pragma once

namespace fx::preview {

extern const char kPageScript[];
extern const char kPageScriptSha256[];
extern const char kPageStyle[];
extern const char kPageStyleSha256[];

}  // namespace fx::preview
