// The preview page: every effect of a file as a card with its facts, a plot of
// its frames and its sound, in one self-contained HTML file.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "preview/effect.hpp"

namespace fx::preview {

// Where a damaged file stopped being read.
struct Damage {
  // "FILE:LINE:COLUMN".
  std::string where;
  // What was wrong there.
  std::string message;
};

// How the page is laid out.
struct PageOptions {
  // The file was damaged: a banner says where, and the totals say that they count
  // what was read.
  std::optional<Damage> damage;
  // The cards written out whole, for a viewer without scripts; the page's script
  // makes the others from the effect data.
  std::size_t staticCards = 1000;
};

// The whole page for `effects` of the file called `title` (UTF-8, shown in the
// header); `prepared` holds each effect's Prepare with `options.noise`, in order. Everything is
// inline: the style, the plots as SVG, the effects' bytes as JSON, and a script of its own, which
// alone the page's Content-Security-Policy lets run (by its hash) and which makes each sound from
// the bytes when it is played; nothing is fetched.
std::string PreviewPage(std::string_view title, std::span<const PreviewEffect> effects,
                        std::span<const PreparedEffect> prepared, const PreviewOptions& options,
                        const PageOptions& page = {});

}  // namespace fx::preview
