#include "preview/page.hpp"

#include <cstdio>

#include "preview/html.hpp"
#include "preview/plot.hpp"
#include "preview/wav.hpp"
#include "text/base64.hpp"
#include "text/format.hpp"

namespace fx::preview {
namespace {

constexpr const char* kStyle = R"(
:root { color-scheme: light; }
body { margin: 0; font: 15px/1.4 system-ui, sans-serif; color: #1d2329; background: #eef1f4; }
header { padding: 1rem 1.25rem; background: #22303c; color: #fff; }
header h1 { margin: 0; font-size: 1.3rem; overflow-wrap: anywhere; }
header p { margin: .25rem 0 0; color: #c9d3dc; }
main { display: grid; gap: 1rem; padding: 1rem;
       grid-template-columns: repeat(auto-fill, minmax(min(100%, 22rem), 1fr)); }
.card { background: #fff; border-radius: 8px; padding: .75rem 1rem;
        box-shadow: 0 1px 3px rgba(0,0,0,.12); min-width: 0; }
.card h2 { margin: 0; font-size: 1.05rem; overflow-wrap: anywhere; }
.card h2 .number { color: #6a7785; font-weight: normal; }
.card h2 code { font-size: .85rem; background: #eef1f4; padding: 0 .3rem; border-radius: 4px; }
.facts { margin: .2rem 0 .5rem; color: #55616d; font-size: .9rem; }
.plot { display: block; width: 100%; height: auto; }
.warnings { margin: .4rem 0; padding-left: 1.2rem; color: #b00020; font-size: .85rem; }
audio { display: block; width: 100%; margin: .5rem 0; }
details pre { margin: .3rem 0 0; font-size: .8rem; max-height: 12rem; overflow: auto;
              background: #f6f7f9; padding: .4rem; }
)";

std::string MachineTitle(Machine machine) {
  switch (machine) {
    case Machine::kMsx:
      return "MSX";
    case Machine::kSpectrum:
      return "ZX Spectrum 128";
    case Machine::kCpc:
      return "Amstrad CPC";
  }
  return "";
}

std::string Decimal(std::size_t value) {
  return text::FormatDecimal(static_cast<std::int64_t>(value));
}

std::string Seconds(std::size_t frames) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s",
                static_cast<double>(frames) / static_cast<double>(kFramesPerSecond));
  return text;
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  return Decimal(count) + " " + (count == 1 ? one : many);
}

// The bytes in hexadecimal, one frame a line, then the closing bytes.
std::string HexDump(const std::vector<std::uint8_t>& bytes, std::size_t stride) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += (i % stride == 0) ? '\n' : ' ';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

std::string Card(std::size_t number, const PreviewEffect& effect, const PreviewOptions& options) {
  const std::size_t stride = options.noise ? 3 : 2;
  const std::vector<std::uint8_t> bytes = EffectBytes(effect, options.noise);
  const std::vector<ChipFrame> frames = DecodeFrames(bytes, options.noise);
  const std::size_t played = PlayedFrameCount(bytes, options.noise);
  const std::vector<std::string> warnings = FrameWarnings(effect, options.noise);
  const std::string wav = WavFile(EffectSamples(effect, options), kSampleRate);

  std::string card = "<article class=\"card\">\n<h2><span class=\"number\">#" + Decimal(number) +
                     "</span> <code>" + HtmlFromUtf8(effect.label) + "</code> " +
                     HtmlFromWindows1252(effect.name) + "</h2>\n";
  card += "<p class=\"facts\">" + Plural(frames.size(), "frame", "frames") + " &middot; " +
          Plural(bytes.size(), "byte", "bytes") + " &middot; " + Seconds(played);
  if (played < frames.size()) card += " (plays " + Plural(played, "frame", "frames") + ")";
  card += "</p>\n";
  card += EffectPlot(frames, warnings, played, options.noise) + "\n";

  std::string list;
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (!warnings[i].empty()) list += "<li>frame " + Decimal(i) + ": " + EscapeHtml(warnings[i]);
  }
  if (!list.empty()) card += "<ul class=\"warnings\">" + list + "</ul>\n";

  const std::vector<std::uint8_t> wavBytes(wav.begin(), wav.end());
  card += "<audio controls preload=\"metadata\" src=\"data:audio/wav;base64," +
          text::Base64Encode(wavBytes) + "\"></audio>\n";
  card += "<details><summary>Bytes</summary><pre>" + HexDump(bytes, stride) +
          "</pre></details>\n</article>\n";
  return card;
}

}  // namespace

std::string PreviewPage(std::string_view title, std::span<const PreviewEffect> effects,
                        const PreviewOptions& options) {
  std::size_t frames = 0;
  std::size_t bytes = 0;
  for (const PreviewEffect& effect : effects) {
    const std::vector<std::uint8_t> data = EffectBytes(effect, options.noise);
    bytes += data.size();
    frames += data.size() / (options.noise ? 3 : 2);
  }
  char clock[64];
  std::snprintf(clock, sizeof clock, "%.8g MHz", ChipClock(options.machine) / 1e6);

  const std::string name = HtmlFromUtf8(title);
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      name + " &ndash; effects preview</title>\n<style>" + kStyle +
      "</style>\n</head>\n<body>\n<header>\n<h1>" + name + "</h1>\n<p>" +
      Plural(effects.size(), "effect", "effects") + " &middot; " +
      Plural(frames, "frame", "frames") + " &middot; " + Plural(bytes, "byte", "bytes") +
      " &middot; " + (options.noise ? "with noise" : "without noise") + " &middot; " +
      MachineTitle(options.machine) + " chip, " + clock + "</p>\n</header>\n<main>\n";
  for (std::size_t i = 0; i < effects.size(); ++i) page += Card(i, effects[i], options);
  page += "</main>\n</body>\n</html>\n";
  return page;
}

}  // namespace fx::preview
