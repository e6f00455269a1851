/*
 * Builds the preview as one HTML string: a head with the content policy, a header, the cards, then
 * the effects as JSON and the script that reads them. Style and script stand inline and the policy
 * admits them by hash, so the page loads nothing from elsewhere. One loop writes the cards and the
 * JSON together, so an effect has the same index and the same warnings in both. Labels, names and
 * titles are cleaned and escaped for the place they go to.
 */
#include "preview/page.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "preview/html.hpp"
#include "preview/page_assets.hpp"
#include "preview/plot.hpp"
#include "text/base64.hpp"

namespace fx::preview {
namespace {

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

std::string Count(std::size_t value) {
  return Thousands(static_cast<std::int64_t>(value));
}

std::string Plural(std::size_t count, const char* one, const char* many) {
  // Zero takes the plural: "0 frames".
  return Count(count) + " " + (count == 1 ? one : many);
}

// The SHA-256 given in hexadecimal, as a Content-Security-Policy source.
std::string HashSource(const char* hex) {
  // The policy wants the digest's bytes in Base64, not its hexadecimal text, so the digits are
  // first packed in pairs; 64 digits give 32 bytes.
  std::vector<std::uint8_t> digest;
  const auto nibble = [](char c) {
    // Digits come before letters in ASCII, so one comparison tells them apart. Setting bit $20
    // makes a letter lower case: "B" and "b" both give 11.
    return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  };
  for (std::size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
    digest.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return "'sha256-" + text::Base64Encode(digest) + "'";
}

// The bytes in hexadecimal, one frame a line, then the closing bytes.
std::string HexDump(const std::vector<std::uint8_t>& bytes, std::size_t stride) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The separator goes before a byte, so none trails at the end. With two frames of three bytes
    // the end mark has index 6, a multiple of 3, and gets a line of its own.
    if (i > 0) out += (i % stride == 0) ? '\n' : ' ';
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

// What a converter warns about in one effect: per frame, for the plot's marks, and
// grouped, for the card's list.
struct Warnings {
  // One entry per frame, empty where there is nothing to warn about, so the index is the frame's
  // number.
  std::vector<std::string> marks;
  std::vector<std::string> grouped;
};

std::string Card(std::size_t number, const PreviewEffect& effect, const PreparedEffect& shown,
                 const Warnings& warnings, const PreviewOptions& options) {
  const std::size_t stride = model::BytesPerFrame(options.noise);
  const std::size_t frames = shown.frames.size();
  // `number` counts from 0 and is also the effect's index in the JSON list. The label is read as
  // UTF-8 but the name as Windows-1252, the form it is stored in; the wrong helper would spoil
  // accented letters.
  std::string card = "<article class=\"card\" id=\"e" + std::to_string(number) +
                     "\">\n<h2><span class=\"number\">#" + Count(number) + "</span> <code>" +
                     HtmlFromUtf8(effect.label) + "</code> " + HtmlFromWindows1252(effect.name) +
                     "</h2>\n";
  // The time covers the frames that play, while the counts cover everything converted, so the two
  // can differ when an end mark comes early.
  card += "<p class=\"facts\">" + Plural(frames, "frame", "frames") + " &middot; " +
          Plural(shown.bytes.size(), "byte", "bytes") + " &middot; " + FrameSeconds(shown.played);
  if (shown.played < frames) card += " (plays " + Plural(shown.played, "frame", "frames") + ")";
  card += "</p>\n";
  card +=
      EffectPlot(shown.frames, warnings.marks, shown.played, options.noise, options.machine) + "\n";
  if (!warnings.grouped.empty()) {
    card += "<ul class=\"warnings\">";
    for (const std::string& warning : warnings.grouped)
      card += "<li>" + EscapeHtml(warning) + "</li>";
    card += "</ul>\n";
  }
  if (shown.played == 0) {
    card += "<p class=\"silent\">nothing to play</p>\n";
  } else {
    // Left empty, with the effect's index as its only content; the sounds need the script.
    card += "<div class=\"sound\" data-effect=\"" + std::to_string(number) + "\"></div>\n";
  }
  card += "<details><summary>Bytes</summary><pre>" + HexDump(shown.bytes, stride) +
          "</pre></details>\n</article>\n";
  return card;
}

// The effect as the page's script reads it: label, name, bytes in Base64, the
// grouped warnings and the marked frames with their texts.
std::string EffectJson(const PreviewEffect& effect, const PreparedEffect& shown,
                       const Warnings& warnings) {
  // The one-letter keys are a contract with the page's script, so a change here needs one there.
  // The Base64 text goes in without JsonString because its alphabet has no character that needs
  // escaping.
  std::string json = "{\"l\":" + JsonString(CleanUtf8(effect.label)) +
                     ",\"n\":" + JsonString(CleanWindows1252(effect.name)) + ",\"b\":\"" +
                     text::Base64Encode(shown.bytes) + "\",\"w\":[";
  for (std::size_t i = 0; i < warnings.grouped.size(); ++i) {
    if (i > 0) json += ',';
    json += JsonString(warnings.grouped[i]);
  }
  json += "],\"m\":[";
  bool first = true;
  for (std::size_t i = 0; i < warnings.marks.size(); ++i) {
    // Frames without a warning are left out, so each entry carries its frame number. The comma
    // depends on `first` and not on `i`: with marks on frames 3 and 7 alone, testing `i` would put
    // a comma before the first entry.
    if (warnings.marks[i].empty()) continue;
    if (!first) json += ',';
    first = false;
    json += "[" + std::to_string(i) + "," + JsonString(warnings.marks[i]) + "]";
  }
  json += "]";
  // The key is there only for held effects, whose frames cannot be worked out from the bytes. An
  // empty held list still writes an empty array, which differs from no key.
  if (effect.held) {
    json += ",\"f\":[";
    for (std::size_t i = 0; i < effect.held->size(); ++i) {
      const ChipFrame& f = (*effect.held)[i];
      if (i > 0) json += ',';
      // Tone, volume, noise period and mixer, where bit 0 of the mixer is tone and bit 1 noise:
      // tone 100 at volume 15 without noise is [100,15,0,1].
      json += "[" + std::to_string(f.tone) + "," + std::to_string(f.volume) + "," +
              std::to_string(f.noise) + "," +
              std::to_string((f.toneOn ? 1 : 0) | (f.noiseOn ? 2 : 0)) + "]";
    }
    json += "]";
  }
  json += "}";
  return json;
}

}  // namespace

std::string PreviewPage(std::string_view title, std::span<const PreviewEffect> effects,
                        std::span<const PreparedEffect> prepared, const PreviewOptions& options,
                        const PageOptions& page) {
  // Cuts the list to the shorter of the two, so that prepared[i] exists in both loops below.
  effects = effects.first(std::min(effects.size(), prepared.size()));
  std::size_t frames = 0;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < effects.size(); ++i) {
    bytes += prepared[i].bytes.size();
    frames += prepared[i].frames.size();
  }
  char clock[64];
  // Eight significant digits without trailing zeros: 1773400 Hz reads "1.7734 MHz".
  std::snprintf(clock, sizeof clock, "%.8g MHz", ChipClock(options.machine) / 1e6);

  const std::string name = HtmlFromUtf8(title);
  // The hashes must match the style and script texts exactly, or the browser refuses them. That is
  // why both are joined directly to their tags, with no line end or blank between.
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src " +
      HashSource(kPageScriptSha256) + "; style-src " + HashSource(kPageStyleSha256) +
      "; base-uri 'none'; form-action 'none'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      name + " &ndash; effects preview</title>\n<style>" + kPageStyle +
      "</style>\n</head>\n<body>\n<header>\n<h1>" + name + "</h1>\n<p>" +
      Plural(effects.size(), "effect", "effects") + " &middot; " +
      Plural(frames, "frame", "frames") + " &middot; " + Plural(bytes, "byte", "bytes") +
      (page.damage ? " as far as it was read" : "") + " &middot; " +
      (options.noise ? "with noise" : "without noise") + " &middot; " +
      MachineTitle(options.machine) + " chip, " + clock + "</p>\n";
  out +=
      "<p class=\"needs-scripts\" id=\"needs-scripts\">The sounds need scripts, which this "
      "viewer does not run";
  // The sentence is still open here; its full stop is added after this optional part.
  if (effects.size() > page.staticCards) {
    out += "; without them only the first " + Count(page.staticCards) + " of the " +
           Count(effects.size()) + " effects are shown";
  }
  out += ".</p>\n</header>\n";
  if (page.damage) {
    out += "<div class=\"damage\" role=\"alert\"><strong>The file is damaged</strong> at " +
           HtmlFromUtf8(page.damage->where) + ": " + HtmlFromUtf8(page.damage->message) +
           ". The effects below are those read before that point.</div>\n";
  }
  // The cards and the script's data from one pass: each effect's warnings are worked
  // out once. The data holds one effect a line, which the script parses as it needs them.
  std::string data;
  out += "<main>\n";
  for (std::size_t i = 0; i < effects.size(); ++i) {
    const Warnings warnings{FrameWarnings(effects[i], options.noise),
                            GroupedWarnings(effects[i], options.noise)};
    // Only the cards stop at staticCards. The data below is written for every effect, so the
    // script has those without a card too.
    if (i < page.staticCards) out += Card(i, effects[i], prepared[i], warnings, options);
    // The line end comes before each entry. JsonString escapes line ends inside texts, so they
    // cannot split an entry over two lines.
    data += i > 0 ? ",\n" : "\n";
    data += EffectJson(effects[i], prepared[i], warnings);
  }
  out += "</main>\n";
  // The clock is doubled so that one ending in half a hertz stays a whole number: 1789772.5 Hz
  // becomes 3579545. RenderFrames counts in the same doubled unit. staticCards is limited to the
  // number of effects, so it equals the cards really written.
  out += "<script type=\"application/json\" id=\"fx-data\">{\"doubleClock\":" +
         std::to_string(static_cast<std::int64_t>(ChipClock(options.machine) * 2)) +
         ",\"noise\":" + (options.noise ? "true" : "false") +
         ",\"staticCards\":" + std::to_string(std::min(page.staticCards, effects.size())) +
         ",\"effects\":[";
  out += data;
  out += "\n]}</script>\n<script>";
  out += kPageScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace fx::preview
