# Writes the page's script and style sheet into a C++ source, with the SHA-256 of
# each for the page's Content-Security-Policy. Run with SCRIPT, STYLE and OUT.
file(READ ${SCRIPT} script)
file(READ ${STYLE} style)
string(SHA256 script_hash "${script}")
string(SHA256 style_hash "${style}")
file(WRITE ${OUT}.tmp "// Made by embed.cmake from page.js and page.css; do not edit.
#include \"preview/page_assets.hpp\"

namespace fx::preview {
const char kPageScript[] = R\"fxjs(${script})fxjs\";
const char kPageScriptSha256[] = \"${script_hash}\";
const char kPageStyle[] = R\"fxcss(${style})fxcss\";
const char kPageStyleSha256[] = \"${style_hash}\";
}  // namespace fx::preview
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
