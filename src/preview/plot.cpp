#include "preview/plot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "preview/html.hpp"

namespace fx::preview {
namespace {

// Every coordinate is a whole number, so that the page's script, which draws the
// cards the page leaves to it, writes the same markup. The left margin holds the
// longest pitch label ("111,860.8 Hz A12") at the larger type a narrow window gets
// (page.css), so that it fits at every width.
constexpr int kLeft = 196;
constexpr int kWidth = 396;
constexpr int kAxis = 240;

// One band of the plot: where it lies and its name.
struct Band {
  int top;
  int height;
  const char* name;
  const char* colour;
};
constexpr Band kVolume = {8, 56, "volume", "#2f6fb0"};
constexpr Band kPitch = {80, 80, "pitch", "#c0572b"};
constexpr Band kNoise = {176, 48, "noise", "#6b8e23"};

std::string Int(std::int64_t value) {
  return std::to_string(value);
}

std::string Text(std::int64_t x, std::int64_t y, const char* anchor, const std::string& content) {
  return "<text x=\"" + Int(x) + "\" y=\"" + Int(y) + "\" text-anchor=\"" + anchor + "\">" +
         content + "</text>";
}

// The band's frame, its name, and its top and bottom values at the left.
std::string BandFrame(const Band& band, const std::string& top, const std::string& bottom) {
  std::string out = "<rect x=\"" + Int(kLeft) + "\" y=\"" + Int(band.top) + "\" width=\"" +
                    Int(kWidth) + "\" height=\"" + Int(band.height) +
                    "\" fill=\"#f6f7f9\" stroke=\"#d5d9de\" stroke-width=\"0.5\"/>";
  out += Text(kLeft - 6, band.top + 11, "end", top);
  out += Text(kLeft - 6, band.top + band.height - 2, "end", bottom);
  out += "<text x=\"4\" y=\"" + Int(band.top + band.height / 2 + 4) + "\" class=\"band\">";
  out += band.name;
  out += "</text>";
  return out;
}

// A drawing over the band in frame units: `count` wide, `height` high.
std::string Inner(const Band& band, std::size_t count, int height) {
  return "<svg x=\"" + Int(kLeft) + "\" y=\"" + Int(band.top) + "\" width=\"" + Int(kWidth) +
         "\" height=\"" + Int(band.height) + "\" viewBox=\"0 0 " +
         Int(static_cast<std::int64_t>(count)) + " " + Int(height) +
         "\" preserveAspectRatio=\"none\">";
}

double Frequency(std::uint16_t tone, Machine machine) {
  return ChipClock(machine) / 16.0 / std::max<double>(tone, 1);
}

// The frames' bars of `value(i)` up from the band's foot (`full` at the top), as
// one outline along their tops; frames not `shown` have none. Empty when no frame has one.
template <typename Value, typename Shown>
std::string Bars(std::size_t count, int full, Value value, Shown shown) {
  std::string path = "M0 " + Int(full);
  std::int64_t previous = full;
  bool any = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t y = shown(i) ? full - value(i) : full;
    any = any || y != full;
    if (y != previous) path += "V" + Int(y);
    path += "H" + Int(static_cast<std::int64_t>(i) + 1);
    previous = y;
  }
  if (!any) return {};
  if (previous != full) path += "V" + Int(full);
  return path + "Z";
}

// Ticks every so many frames: at most six along the axis.
std::size_t TimeStep(std::size_t count) {
  static constexpr std::size_t kSteps[] = {5,    10,   25,   50,    100,   250,  500,
                                           1000, 2500, 5000, 10000, 25000, 50000};
  for (const std::size_t step : kSteps) {
    if (static_cast<double>(count) / static_cast<double>(step) <= 6) return step;
  }
  return (count + 5) / 6;
}

}  // namespace

std::string Thousands(std::int64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Hertz(double frequency) {
  const auto tenths = static_cast<std::int64_t>(std::floor(frequency * 10 + 0.5));
  return Thousands(tenths / 10) + "." + Int(tenths % 10) + " Hz";
}

std::string NoteName(double frequency) {
  static constexpr const char* kNotes[] = {"C",  "C#", "D",  "D#", "E",  "F",
                                           "F#", "G",  "G#", "A",  "A#", "B"};
  const auto n = static_cast<std::int64_t>(std::floor(69 + 12 * std::log2(frequency / 440) + 0.5));
  const std::int64_t octave = (n >= 0 ? n / 12 : (n - 11) / 12) - 1;
  return std::string(kNotes[((n % 12) + 12) % 12]) + Int(octave);
}

std::string FrameSeconds(std::size_t frames) {
  const std::size_t hundredths = frames * 2;
  std::string text = Thousands(static_cast<std::int64_t>(hundredths / 100));
  const std::size_t rest = hundredths % 100;
  if (rest != 0) {
    text += '.';
    if (rest < 10) text += '0';
    text += Int(static_cast<std::int64_t>(rest % 10 == 0 ? rest / 10 : rest));
  }
  return text + " s";
}

std::string EffectPlot(std::span<const ChipFrame> frames, std::span<const std::string> warnings,
                       std::size_t played, bool withNoise, Machine machine) {
  const std::size_t count = frames.size();
  std::string svg =
      "<svg class=\"plot\" viewBox=\"0 0 600 250\" xmlns=\"http://www.w3.org/2000/svg\" "
      "font-size=\"13\" font-family=\"sans-serif\" fill=\"#444\" role=\"img\" "
      "aria-label=\"Volume, pitch and noise of " +
      Thousands(static_cast<std::int64_t>(count)) + " frames\">";
  svg += BandFrame(kVolume, "15", "0");
  const bool audible =
      std::any_of(frames.begin(), frames.end(), [](const ChipFrame& f) { return f.volume > 0; });
  // The pitch band's edges as log2 of the frequency: the audible frames' lowest and
  // highest pitch, at least an octave apart.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  if (count > 0) {
    for (const ChipFrame& frame : frames) {
      if (audible && frame.volume == 0) continue;
      const double pitch = std::log2(Frequency(frame.tone, machine));
      low = std::min(low, pitch);
      high = std::max(high, pitch);
    }
    if (high - low < 1) {
      const double middle = (high + low) / 2;
      low = middle - 0.5;
      high = middle + 0.5;
    }
    const double top = std::pow(2, high);
    const double bottom = std::pow(2, low);
    svg +=
        BandFrame(kPitch, Hertz(top) + " " + NoteName(top), Hertz(bottom) + " " + NoteName(bottom));
  } else {
    svg += BandFrame(kPitch, "", "");
  }
  svg += BandFrame(kNoise, "31", "0");

  if (count > 0) {
    // Behind the data: the frames after the end mark, and the frames warned about.
    svg += Inner({kVolume.top, kNoise.top + kNoise.height - kVolume.top, "", ""}, count, 1);
    if (played < count) {
      svg += "<rect x=\"" + Int(static_cast<std::int64_t>(played)) + "\" y=\"0\" width=\"" +
             Int(static_cast<std::int64_t>(count - played)) +
             "\" height=\"1\" fill=\"#000\" fill-opacity=\"0.07\"><title>not played: after the "
             "end mark</title></rect>";
    }
    for (std::size_t i = 0; i < count && i < warnings.size(); ++i) {
      if (warnings[i].empty()) continue;
      svg += "<rect class=\"warn\" x=\"" + Int(static_cast<std::int64_t>(i)) +
             "\" y=\"0\" width=\"1\" height=\"1\" fill=\"#e0102f\" fill-opacity=\"0.25\">"
             "<title>frame " +
             Thousands(static_cast<std::int64_t>(i)) + ": " + EscapeHtml(warnings[i]) +
             "</title></rect>";
    }
    svg += "</svg>";

    std::string path = Bars(
        count, 15, [&](std::size_t i) { return frames[i].volume; },
        [&](std::size_t i) { return frames[i].volume > 0; });
    svg += Inner(kVolume, count, 15);
    if (!path.empty()) svg += "<path d=\"" + path + "\" fill=\"" + kVolume.colour + "\"/>";
    svg += "</svg>";

    // The pitch as a step line over the audible frames with their tone on, higher up for
    // higher notes.
    path.clear();
    bool drawing = false;
    for (std::size_t i = 0; i < count; ++i) {
      if ((frames[i].volume == 0 && audible) || !frames[i].toneOn) {
        drawing = false;
        continue;
      }
      const auto y = static_cast<std::int64_t>(std::floor(
          1000 * (high - std::log2(Frequency(frames[i].tone, machine))) / (high - low) + 0.5));
      const auto at = static_cast<std::int64_t>(i);
      path += drawing ? "V" + Int(y) : "M" + Int(at) + " " + Int(y);
      path += "H" + Int(at + 1);
      drawing = true;
    }
    svg += Inner(kPitch, count, 1000);
    if (!path.empty()) {
      svg += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + kPitch.colour +
             "\" stroke-width=\"2\" vector-effect=\"non-scaling-stroke\"/>";
    }
    svg += "</svg>";

    if (withNoise) {
      path = Bars(
          count, 31, [&](std::size_t i) { return frames[i].noise; },
          [&](std::size_t i) { return frames[i].noiseOn; });
      svg += Inner(kNoise, count, 31);
      if (!path.empty()) svg += "<path d=\"" + path + "\" fill=\"" + kNoise.colour + "\"/>";
      svg += "</svg>";
    }
  }
  if (!withNoise) {
    svg += Text(kLeft + kWidth / 2, kNoise.top + kNoise.height / 2 + 4, "middle", "no noise data");
  }
  if (count == 0) {
    svg += Text(kLeft, kAxis + 4, "start", "no frames");
  } else {
    const std::size_t step = TimeStep(count);
    for (std::size_t f = 0; f <= count; f += step) {
      const auto x = kLeft + static_cast<std::int64_t>(
                                 std::floor(static_cast<double>(kWidth) * static_cast<double>(f) /
                                                static_cast<double>(count) +
                                            0.5));
      svg += "<path d=\"M" + Int(x) + " " + Int(kAxis - 14) + "v4\" stroke=\"#888\"/>";
      if (count - f >= step / 2 || f == count)
        svg += Text(x, kAxis + 4,
                    f == 0       ? "start"
                    : f == count ? "end"
                                 : "middle",
                    FrameSeconds(f));
    }
    if (count % step != 0) svg += Text(kLeft + kWidth, kAxis + 4, "end", FrameSeconds(count));
  }
  svg += "</svg>";
  return svg;
}

}  // namespace fx::preview
