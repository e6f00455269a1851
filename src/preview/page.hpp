// The preview page: every effect of a file as a card with its facts, a plot of
// its frames and its sound, in one self-contained HTML file.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "preview/effect.hpp"

namespace fx::preview {

// The whole page for `effects` of the file called `title` (UTF-8, shown in the
// header). Everything is inline: the style, the plots as SVG, the sounds as WAV
// data URIs in <audio controls>; nothing is fetched and no script runs.
std::string PreviewPage(std::string_view title, std::span<const PreviewEffect> effects,
                        const PreviewOptions& options);

}  // namespace fx::preview
