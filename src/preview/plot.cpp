#include "preview/plot.hpp"

#include <algorithm>
#include <cstdio>

#include "preview/html.hpp"
#include "text/format.hpp"

namespace fx::preview {
namespace {

// The drawing's size in its own units; the page scales it to the card's width.
constexpr double kWidth = 600;
constexpr double kHeight = 222;
constexpr double kLeft = 58;
constexpr double kRight = 592;

// One band of the plot: where it lies and its name.
struct Band {
  double top;
  double height;
  const char* name;
  const char* colour;
};
constexpr Band kVolume = {6, 60, "volume", "#2f6fb0"};
constexpr Band kTone = {82, 60, "tone", "#c0572b"};
constexpr Band kNoise = {158, 44, "noise", "#6b8e23"};

std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string out = text;
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') out.pop_back();
  return out;
}

std::string Text(double x, double y, const char* anchor, const std::string& content) {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" + anchor + "\">" +
         content + "</text>";
}

// The band's frame, its name and its top and bottom values at the left.
std::string BandFrame(const Band& band, const std::string& top) {
  std::string out = "<rect x=\"" + Num(kLeft) + "\" y=\"" + Num(band.top) + "\" width=\"" +
                    Num(kRight - kLeft) + "\" height=\"" + Num(band.height) +
                    "\" fill=\"#f6f7f9\" stroke=\"#d5d9de\" stroke-width=\"0.5\"/>";
  out += Text(kLeft - 4, band.top + 10, "end", top);
  out += Text(kLeft - 4, band.top + band.height, "end", "0");
  out += Text(kLeft - 4, band.top + band.height / 2 + 4, "end", band.name);
  return out;
}

// Bars of `value(i)` / `full` over the band, one per frame; frames for which
// `shown(i)` is false get none.
template <typename Value, typename Shown>
std::string Bars(const Band& band, std::size_t count, double full, Value value, Shown shown) {
  const double step = (kRight - kLeft) / static_cast<double>(std::max<std::size_t>(count, 1));
  const double width = std::max(step * 0.8, std::min(step, 0.5));
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    const double height = band.height * std::min(static_cast<double>(value(i)) / full, 1.0);
    if (!shown(i) || height <= 0) continue;
    // Appended piece by piece: GCC 12 reports a bogus overlap (-Wrestrict) for a
    // literal followed by a temporary string.
    path += 'M';
    path += Num(kLeft + step * static_cast<double>(i)) + " " + Num(band.top + band.height) + "v-" +
            Num(height) + "h" + Num(width) + "v" + Num(height) + "z";
  }
  if (path.empty()) return {};
  return "<path d=\"" + path + "\" fill=\"" + band.colour + "\"/>";
}

}  // namespace

std::string EffectPlot(std::span<const ChipFrame> frames, std::span<const std::string> warnings,
                       std::size_t played, bool withNoise) {
  const std::size_t count = frames.size();
  const double step = (kRight - kLeft) / static_cast<double>(std::max<std::size_t>(count, 1));
  const auto x = [&](std::size_t i) { return kLeft + step * static_cast<double>(i); };
  std::uint16_t toneTop = 15;
  for (const ChipFrame& frame : frames) toneTop = std::max(toneTop, frame.tone);

  std::string svg =
      "<svg class=\"plot\" viewBox=\"0 0 " + Num(kWidth) + " " + Num(kHeight) +
      "\" xmlns=\"http://www.w3.org/2000/svg\" font-size=\"11\" font-family=\"sans-serif\" "
      "fill=\"#444\" role=\"img\" aria-label=\"Volume, "
      "tone period and noise period of " +
      text::FormatDecimal(static_cast<std::int64_t>(count)) + " frames\">";
  svg += BandFrame(kVolume, "15");
  svg += BandFrame(kTone, text::FormatDecimal(toneTop));
  svg += BandFrame(kNoise, "31");

  // Behind the data: the frames after the end mark, and the frames warned about.
  if (played < count) {
    svg += "<rect x=\"" + Num(x(played)) + "\" y=\"0\" width=\"" + Num(kRight - x(played)) +
           "\" height=\"" + Num(kNoise.top + kNoise.height) +
           "\" fill=\"#000\" fill-opacity=\"0.07\"><title>not played: after the end mark"
           "</title></rect>";
  }
  for (std::size_t i = 0; i < count && i < warnings.size(); ++i) {
    if (warnings[i].empty()) continue;
    svg += "<rect class=\"warn\" x=\"" + Num(x(i)) + "\" y=\"0\" width=\"" +
           Num(std::max(step, 2.0)) + "\" height=\"" + Num(kNoise.top + kNoise.height) +
           "\" fill=\"#e0102f\" fill-opacity=\"0.25\"><title>frame " +
           text::FormatDecimal(static_cast<std::int64_t>(i)) + ": " + EscapeHtml(warnings[i]) +
           "</title></rect>";
  }

  svg += Bars(
      kVolume, count, 15, [&](std::size_t i) { return frames[i].volume; },
      [](std::size_t) { return true; });
  if (count > 0) {
    // The tone period as a step line: each frame's value held over its width.
    const auto y = [&](std::size_t i) {
      return kTone.top + kTone.height * (1.0 - static_cast<double>(frames[i].tone) / toneTop);
    };
    std::string path = "M";
    path += Num(x(0)) + " " + Num(y(0));
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) {
        path += 'V';
        path += Num(y(i));
      }
      path += 'H';
      path += Num(x(i + 1));
    }
    svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + kTone.colour +
           "\" stroke-width=\"1.5\"/>";
  }
  if (withNoise) {
    svg += Bars(
        kNoise, count, 31, [&](std::size_t i) { return frames[i].noise; },
        [&](std::size_t i) { return frames[i].noiseOn; });
  } else {
    svg +=
        Text((kLeft + kRight) / 2, kNoise.top + kNoise.height / 2 + 4, "middle", "no noise data");
  }

  const double axis = kNoise.top + kNoise.height + 14;
  svg += Text(kLeft, axis, "start", count > 0 ? "frame 0" : "no frames");
  if (count > 1) {
    svg += Text(kRight, axis, "end", text::FormatDecimal(static_cast<std::int64_t>(count - 1)));
  }
  svg += "</svg>";
  return svg;
}

}  // namespace fx::preview
