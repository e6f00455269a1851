#include "asm/emit.hpp"

#include <algorithm>
#include <initializer_list>

#include "text/format.hpp"

namespace fx::assembly {
namespace {

// Blank for C0 controls, DEL and C1 controls.
bool IsControl(unsigned char byte) {
  return byte < 0x20 || (byte >= 0x7F && byte < 0xA0);
}

// The 7-bit stand-ins of U+00C0 to U+00FF: the letter without its accent, or "?".
constexpr std::string_view kAsciiLetters =
    "AAAAAA?CEEEEIIII?NOOOOO?OUUUUY??aaaaaa?ceeeeiiii?nooooo?ouuuuy?y";

// The name for a C block comment: no control character, no "*/" or "/*".
std::string CComment(std::string_view name, CommentText comments) {
  std::string text = CommentName(name, comments);
  std::string safe;
  for (const char c : text) {
    // A blank parts "*/" and "/*".
    if (!safe.empty() && ((safe.back() == '*' && c == '/') || (safe.back() == '/' && c == '*')))
      safe += ' ';
    // CommentName has blanked the controls of the other forms already, and in UTF-8 the
    // bytes 0x80 to 0x9F are continuation bytes (of "\xC3\x93", say), not controls.
    const auto byte = static_cast<unsigned char>(c);
    const bool control =
        comments == CommentText::kCp1252 ? IsControl(byte) : byte < 0x20 || byte == 0x7F;
    safe += control ? ' ' : c;
  }
  return safe;
}

}  // namespace

std::string CommentName(std::string_view name, CommentText comments) {
  if (comments == CommentText::kCp1252) return std::string(name);
  std::string text;
  text.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte)) {
      text += ' ';
    } else if (byte < 0x80) {
      text += c;
    } else if (comments == CommentText::kUtf8) {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    } else if (byte >= 0xC0) {
      text += kAsciiLetters[byte - 0xC0u];
    } else {
      text += byte == 0xA0 ? ' ' : '?';
    }
  }
  return text;
}

std::string EffectLabel(const Syntax& syntax, std::size_t number) {
  return syntax.labelPrefix + std::to_string(number);
}

namespace {

// The characters before a byte's two digits in a fixed-width number form: "$", "#", "0x";
// none for the kSuffixH form, whose width depends on the value.
std::optional<std::size_t> DigitsOffset(HexStyle hex) {
  switch (hex) {
    case HexStyle::kDollar:
    case HexStyle::kHash:
      return 1;
    case HexStyle::kZeroX:
      return 2;
    case HexStyle::kSuffixH:
      break;
  }
  return std::nullopt;
}

}  // namespace

SourceWriter::SourceWriter(const EmitOptions& options, Sink& sink)
    : options_(options), sink_(sink), eol_(LineEndText(options.syntax.lineEnd)) {
  const Syntax& syntax = options.syntax;
  endMark_ = syntax.byteDirective + " " + FormatHex(0xFF, 2, syntax.hex);
  const std::optional<std::size_t> offset = DigitsOffset(syntax.hex);
  fixedWidth_ = offset.has_value();
  FillFrame({});
  if (fixedWidth_) {
    // The digits sit at fixed places after the directive and its blank.
    const std::size_t number = FormatHex(0, 2, syntax.hex).size() + 2;
    const std::size_t first = syntax.byteDirective.size() + 1 + *offset;
    for (std::size_t i = 0; i < 3; ++i) digits_[i] = first + i * number;
  }
}

void SourceWriter::FillFrame(const model::FrameBytes& bytes) {
  const Syntax& syntax = options_.syntax;
  line_ = syntax.byteDirective;
  line_ += ' ';
  line_ += FormatHex(bytes.a, 2, syntax.hex);
  line_ += ", ";
  line_ += FormatHex(bytes.b, 2, syntax.hex);
  bytesEnd_ = line_.size();
  if (options_.noise) {
    line_ += ", ";
    line_ += FormatHex(bytes.n, 2, syntax.hex);
  }
  noiseEnd_ = line_.size();
  line_ += eol_;
  line_ += "\t\t\t";
}

void SourceWriter::Table(std::size_t count) {
  if (options_.tableLabel.empty()) return;
  const Syntax& syntax = options_.syntax;
  sink_.Write(LabelDefinition(syntax, options_.tableLabel));
  if (count == 0) {
    sink_.Write(eol_);
    return;
  }
  sink_.Write("\t");
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) sink_.Write("\t\t\t");
    sink_.Write(syntax.wordDirective + " " + EffectLabel(syntax, i));
    sink_.Write(eol_);
  }
}

void SourceWriter::Effect(std::string_view name, std::size_t number,
                          std::span<const model::FrameRecord> frames) {
  const Syntax& syntax = options_.syntax;
  std::string comment = ";" + CommentName(name, options_.comments);
  if (!options_.nameLineEnds)
    std::replace_if(
        comment.begin(), comment.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  sink_.Write(comment);
  sink_.Write(eol_);
  sink_.Write(LabelDefinition(syntax, EffectLabel(syntax, number)) + "\t");
  const std::string_view line = line_;
  for (const model::FrameRecord& frame : frames) {
    const model::FrameBytes bytes = model::EncodeFrame(frame);
    if (fixedWidth_) {
      char* const text = line_.data();
      text::PutHexPair(bytes.a, text + digits_[0]);
      text::PutHexPair(bytes.b, text + digits_[1]);
      if (options_.noise) text::PutHexPair(bytes.n, text + digits_[2]);
    } else {
      FillFrame(bytes);
    }
    const std::string_view whole = fixedWidth_ ? line : std::string_view(line_);
    if (sink_.TryWriteWhole(whole)) continue;
    sink_.Write(whole.substr(0, bytesEnd_));
    sink_.Write(whole.substr(bytesEnd_, noiseEnd_ - bytesEnd_));
    sink_.Write(eol_);
    sink_.Write("\t\t\t");
  }
  sink_.Write(endMark_);
  sink_.Write(eol_);
}

std::string EmitSource(const std::vector<model::Effect>& effects, const EmitOptions& options) {
  std::string out;
  StringSink sink(out);
  SourceWriter writer(options, sink);
  writer.Table(effects.size());
  for (std::size_t i = 0; i < effects.size(); ++i)
    writer.Effect(effects[i].name, i, effects[i].frames.records());
  return out;
}

std::string CIncludeGuard(const Syntax& syntax) {
  const std::string joined = "FX2ASM_" + syntax.labelPrefix + "_H";
  std::string guard;
  for (const char c : joined) {
    if (c != '_' || guard.empty() || guard.back() != '_') guard += c;
  }
  return guard;
}

namespace {

// Writes lines of pieces in the syntax's line end.
class CWriter {
 public:
  CWriter(const EmitOptions& options, Sink& sink)
      : options_(options), sink_(sink), eol_(LineEndText(options.syntax.lineEnd)) {}

  void Line(std::initializer_list<std::string_view> pieces) {
    for (const std::string_view piece : pieces) sink_.Write(piece);
    sink_.Write(eol_);
  }

  // The extern declarations of `count` arrays, inside C linkage for C++; with `nameOf`
  // each under a comment of its effect's name.
  void Declarations(std::size_t count, const EffectNames* nameOf) {
    const bool named = nameOf != nullptr;
    Line({"#ifdef __cplusplus"});
    Line({"extern \"C\" {"});
    Line({"#endif"});
    for (std::size_t i = 0; i < count; ++i) {
      if (named) {
        Line({});
        Line({"/* ", CComment((*nameOf)(i), options_.comments), " */"});
      }
      Line({"extern const unsigned char ", EffectLabel(options_.syntax, i), "[];"});
    }
    if (!options_.tableLabel.empty()) {
      if (named) Line({});
      Line({"extern const unsigned char *const ", options_.tableLabel, "[];"});
    }
    if (named) Line({});
    Line({"#ifdef __cplusplus"});
    Line({"}"});
    Line({"#endif"});
  }

 private:
  const EmitOptions& options_;
  Sink& sink_;
  std::string_view eol_;
};

}  // namespace

void WriteCHeader(std::size_t count, const EffectNames& nameOf, const EmitOptions& options,
                  Sink& sink) {
  CWriter c(options, sink);
  const std::string guard = CIncludeGuard(options.syntax);
  c.Line({"/* Sound effects, one array per effect, each ending in 0xFF. */"});
  c.Line({"#ifndef ", guard});
  c.Line({"#define ", guard});
  c.Line({});
  c.Declarations(count, &nameOf);
  if (!options.tableLabel.empty()) {
    c.Line({});
    c.Line({"#define ", options.tableLabel, "_COUNT ", std::to_string(count)});
  }
  c.Line({});
  c.Line({"#endif"});
}

std::string EmitCHeader(const std::vector<model::Effect>& effects, const EmitOptions& options) {
  std::string out;
  StringSink sink(out);
  WriteCHeader(
      effects.size(), [&](std::size_t i) { return std::string_view(effects[i].name); }, options,
      sink);
  return out;
}

CSourceWriter::CSourceWriter(const EmitOptions& options, Sink& sink)
    : options_(options), sink_(sink) {}

void CSourceWriter::Start(std::size_t count) {
  CWriter c(options_, sink_);
  c.Line({"/* Sound effects, one array per effect, each ending in 0xFF. */"});
  c.Line({});
  c.Declarations(count, nullptr);
}

void CSourceWriter::Effect(std::string_view name, std::size_t number,
                           std::span<const model::FrameRecord> frames) {
  CWriter c(options_, sink_);
  c.Line({});
  c.Line({"/* ", CComment(name, options_.comments), " */"});
  c.Line({"const unsigned char ", EffectLabel(options_.syntax, number), "[] = {"});
  // Each frame's line ("\t0x2C, 0x1F, 0x01," and the line end) is filled in place: only
  // its digits change from frame to frame.
  const std::string_view eol = LineEndText(options_.syntax.lineEnd);
  char line[32] = "\t0x00, 0x00, 0x00,";
  const std::size_t bytesEnd = options_.noise ? 17 : 11;
  line[bytesEnd] = ',';
  std::copy(eol.begin(), eol.end(), line + bytesEnd + 1);
  const std::string_view whole(line, bytesEnd + 1 + eol.size());
  for (const model::FrameRecord& record : frames) {
    const model::FrameBytes frame = model::EncodeFrame(record);
    text::PutHexPair(frame.a, line + 3);
    text::PutHexPair(frame.b, line + 9);
    if (options_.noise) text::PutHexPair(frame.n, line + 15);
    if (!sink_.TryWriteWhole(whole)) sink_.Write(whole);
  }
  c.Line({"\t0xFF"});
  c.Line({"};"});
}

void CSourceWriter::End(std::size_t count) {
  if (options_.tableLabel.empty()) return;
  CWriter c(options_, sink_);
  const std::string& table = options_.tableLabel;
  c.Line({});
  if (count == 0) {
    // C has no empty arrays: one null entry, and the count says there is nothing.
    c.Line({"const unsigned char *const ", table, "[1] = {0};"});
  } else {
    c.Line({"const unsigned char *const ", table, "[] = {"});
    for (std::size_t i = 0; i < count; ++i)
      c.Line({"\t", EffectLabel(options_.syntax, i), i + 1 < count ? "," : ""});
    c.Line({"};"});
  }
}

std::string EmitCSource(const std::vector<model::Effect>& effects, const EmitOptions& options) {
  std::string out;
  StringSink sink(out);
  CSourceWriter writer(options, sink);
  writer.Start(effects.size());
  for (std::size_t i = 0; i < effects.size(); ++i)
    writer.Effect(effects[i].name, i, effects[i].frames.records());
  writer.End(effects.size());
  return out;
}

std::size_t DataSize(std::span<const std::size_t> frameCounts, const EmitOptions& options) {
  std::size_t size = options.tableLabel.empty() ? 0 : 2 * frameCounts.size();
  for (const std::size_t frames : frameCounts)
    size += model::EffectByteCount(frames, options.noise);
  return size;
}

bool WriteBinaryTable(std::span<const std::size_t> frameCounts, const EmitOptions& options,
                      Sink& sink) {
  if (options.tableLabel.empty()) return true;
  if (options.origin + DataSize(frameCounts, options) > 0x10000) return false;
  std::uint64_t address = options.origin + 2u * frameCounts.size();
  for (const std::size_t frames : frameCounts) {
    const char entry[2] = {static_cast<char>(address & 0xFF),
                           static_cast<char>((address >> 8) & 0xFF)};
    sink.Write({entry, 2});
    address += model::EffectByteCount(frames, options.noise);
  }
  return true;
}

void WriteBinaryEffect(std::span<const model::FrameRecord> frames, const EmitOptions& options,
                       Sink& sink) {
  // Each frame's bytes go into a small buffer, written when it fills and at the end mark.
  char data[3 * 256];
  std::size_t used = 0;
  for (const model::FrameRecord& record : frames) {
    if (used + 3 > sizeof data) {
      sink.Write({data, used});
      used = 0;
    }
    const model::FrameBytes frame = model::EncodeFrame(record);
    data[used++] = static_cast<char>(frame.a);
    data[used++] = static_cast<char>(frame.b);
    if (options.noise) data[used++] = static_cast<char>(frame.n);
  }
  if (used == sizeof data) {
    sink.Write({data, used});
    used = 0;
  }
  data[used++] = '\xFF';
  sink.Write({data, used});
}

std::optional<std::string> EmitBinary(const std::vector<model::Effect>& effects,
                                      const EmitOptions& options) {
  std::vector<std::size_t> frameCounts;
  frameCounts.reserve(effects.size());
  for (const model::Effect& effect : effects) frameCounts.push_back(effect.frames.size());
  std::string out;
  StringSink sink(out);
  if (!WriteBinaryTable(frameCounts, options, sink)) return std::nullopt;
  for (const model::Effect& effect : effects)
    WriteBinaryEffect(effect.frames.records(), options, sink);
  return out;
}

}  // namespace fx::assembly
