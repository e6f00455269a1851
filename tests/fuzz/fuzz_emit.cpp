// The output forms over random effects and options. The names reach only comments: with
// the comments taken out, the source and the C header must be those of the same effects
// with empty names, and their bytes those of the binary. The text forms keep the line end
// asked for, C comments stay closed, ascii comments are 7-bit and utf8 ones valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/emit.hpp"
#include "asm/syntax.hpp"
#include "fuzz/fuzz_support.hpp"
#include "model/frames.hpp"
#include "support/text_checks.hpp"

namespace {

using namespace fx;
using fuzz::Bytes;

// The source without its ";" comments, every line end as "\n".
std::string SourceSkeleton(std::string_view source) {
  std::string out;
  bool comment = false;
  for (const char c : source) {
    if (c == '\n') {
      comment = false;
      if (!out.empty() && out.back() == '\r') out.pop_back();
      out += '\n';
    } else if (c == ';') {
      comment = true;
    } else if (!comment) {
      out += c;
    }
  }
  return out;
}

// The bytes of the source's byte lines, numbers read in the syntax's form.
std::vector<std::uint8_t> SourceBytes(std::string_view skeleton, const assembly::Syntax& syntax) {
  std::vector<std::uint8_t> bytes;
  const std::string directive = syntax.byteDirective + " ";
  std::size_t at = 0;
  while ((at = skeleton.find(directive, at)) != std::string_view::npos) {
    at += directive.size();
    const std::size_t end = skeleton.find('\n', at);
    std::string_view values = skeleton.substr(at, end - at);
    while (!values.empty()) {
      const std::size_t comma = values.find(", ");
      std::string_view number = values.substr(0, comma);
      values = comma == std::string_view::npos ? std::string_view() : values.substr(comma + 2);
      switch (syntax.hex) {
        case assembly::HexStyle::kDollar:
        case assembly::HexStyle::kHash:
          Require(number.size() == 3);
          number.remove_prefix(1);
          break;
        case assembly::HexStyle::kZeroX:
          Require(number.size() == 4 && number.substr(0, 2) == "0x");
          number.remove_prefix(2);
          break;
        case assembly::HexStyle::kSuffixH:
          // "2Ch"; "0FFh" where the number starts with a letter; "00Bh" where it would
          // start with 0B or 0D, which some assemblers read as a binary or decimal prefix.
          Require(!number.empty() && number.back() == 'h');
          number.remove_suffix(1);
          Require(!number.empty() && number[0] >= '0' && number[0] <= '9');
          Require(
              !(number.size() >= 2 && number[0] == '0' && (number[1] == 'B' || number[1] == 'D')));
          while (number.size() > 2 && number[0] == '0') number.remove_prefix(1);
          Require(number.size() == 2);
          break;
      }
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(number), nullptr, 16)));
    }
    at = end;
  }
  return bytes;
}

// The C header without its comments, line ends as "\n"; none when a comment is left
// open or one closes outside a comment.
std::optional<std::string> CSkeleton(std::string_view header) {
  std::string out;
  bool comment = false;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const char c = header[i];
    const char next = i + 1 < header.size() ? header[i + 1] : '\0';
    if (comment) {
      if (c == '*' && next == '/') {
        comment = false;
        ++i;
      }
      continue;
    }
    if (c == '/' && next == '*') {
      comment = true;
      ++i;
      continue;
    }
    if ((c == '*' && next == '/') || (c == '/' && next == '/') || c == '\\') return std::nullopt;
    if (c == '\r' && next == '\n') continue;
    out += c;
  }
  if (comment) return std::nullopt;
  return out;
}

// Every "0xHH" of the header's skeleton, in order.
std::vector<std::uint8_t> CBytes(std::string_view skeleton) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t at = 0; (at = skeleton.find("0x", at)) != std::string_view::npos; at += 4)
    bytes.push_back(static_cast<std::uint8_t>(
        std::stoul(std::string(skeleton.substr(at + 2, 2)), nullptr, 16)));
  return bytes;
}

// The line ends of `text` are all `lineEnd`, and it ends with one.
bool LineEndsAre(std::string_view text, assembly::LineEnd lineEnd) {
  const std::string_view eol = assembly::LineEndText(lineEnd);
  if (text.size() < eol.size() || text.substr(text.size() - eol.size()) != eol) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lineEnd == assembly::LineEnd::kLf && text[i] == '\r') return false;
    if (lineEnd == assembly::LineEnd::kCrLf) {
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
      if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    }
  }
  return true;
}

}  // namespace

// Input: five option bytes (syntax, directive and hex form, line end and comments, noise
// and table, origin's high byte), then effects: a name length, the name, a frame count,
// and four bytes a frame (tone low and high, volume, noise).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kDirectives[] = {"DB", "DEFB", "db", "defb", ".db", ".byte", "BYTE"};
  static const char* const kPrefixes[] = {"EFECTO", "fx_", "S"};
  Bytes in(data, size);
  const std::uint8_t form = in.Next();
  const std::uint8_t directive = in.Next();
  const std::uint8_t text = in.Next();
  const std::uint8_t choice = in.Next();
  const std::uint8_t origin = in.Next();

  assembly::EmitOptions options;
  options.syntax = assembly::DefaultSyntax((form & 1) != 0 ? assembly::Dialect::kSdas
                                                           : assembly::Dialect::kClassic);
  if ((form & 2) != 0) {
    options.syntax.byteDirective = kDirectives[directive % std::size(kDirectives)];
    options.syntax.wordDirective = assembly::WordDirectiveFor(options.syntax.byteDirective);
    if (options.syntax.wordDirective.empty()) options.syntax.wordDirective = "DW";
  }
  options.syntax.hex = static_cast<assembly::HexStyle>((directive >> 4) % 4);
  options.syntax.labelPrefix = kPrefixes[(form >> 2) % std::size(kPrefixes)];
  options.syntax.lineEnd = (text & 1) != 0 ? assembly::LineEnd::kLf : assembly::LineEnd::kCrLf;
  options.comments = static_cast<assembly::CommentText>((text >> 1) % 3);
  options.noise = (choice & 1) != 0;
  if ((choice & 2) != 0) options.tableLabel = "TABLA";
  options.origin = static_cast<std::uint32_t>(origin) << 8 | choice;

  std::vector<model::Effect> effects;
  while (in.Left() && effects.size() < 64) {
    model::Effect& effect = effects.emplace_back();
    effect.name = in.Take(in.Next());
    for (std::uint8_t frames = in.Next(); frames > 0 && in.Left(); --frames) {
      model::FrameRecord& frame = effect.frames.Append();
      frame.frequency = static_cast<std::uint16_t>(in.Next() | in.Next() << 8);
      frame.volume = in.Next();
      frame.noise = in.Next();
    }
  }
  std::vector<model::Effect> unnamed = effects;
  bool lineEndsInNames = false;
  for (model::Effect& effect : unnamed) {
    lineEndsInNames = lineEndsInNames || effect.name.find_first_of("\r\n") != std::string::npos;
    effect.name.clear();
  }

  // The binary: every effect where the table says, each ending in $FF.
  const std::optional<std::string> binary = assembly::EmitBinary(effects, options);
  std::size_t total = 0;
  for (const model::Effect& effect : effects)
    total += model::EffectByteCount(effect.frames.size(), options.noise);
  const std::size_t tableBytes = options.tableLabel.empty() ? 0 : 2 * effects.size();
  Require(binary.has_value() ==
          (options.tableLabel.empty() || options.origin + tableBytes + total <= 0x10000));
  const assembly::EmitOptions untabled = [&] {
    assembly::EmitOptions o = options;
    o.tableLabel.clear();
    return o;
  }();
  const std::string bytes = *assembly::EmitBinary(effects, untabled);
  Require(bytes.size() == total);
  if (binary) {
    Require(binary->size() == tableBytes + total);
    Require(binary->substr(tableBytes) == bytes);
    std::size_t at = 0;
    for (std::size_t i = 0; i < effects.size() && tableBytes > 0; ++i) {
      const auto address =
          static_cast<std::size_t>(static_cast<unsigned char>((*binary)[2 * i]) |
                                   static_cast<unsigned char>((*binary)[2 * i + 1]) << 8);
      Require(address == options.origin + tableBytes + at);
      at += model::EffectByteCount(effects[i].frames.size(), options.noise);
      Require(bytes[at - 1] == '\xFF');
    }
  }
  const std::vector<std::uint8_t> dataBytes(bytes.begin(), bytes.end());

  // The source.
  const std::string source = assembly::EmitSource(effects, options);
  const bool namesKeepLines =
      options.comments != assembly::CommentText::kCp1252 || !lineEndsInNames;
  if (namesKeepLines) {
    Require(effects.empty() && options.tableLabel.empty()
                ? source.empty()
                : LineEndsAre(source, options.syntax.lineEnd));
    const std::string skeleton = SourceSkeleton(source);
    Require(skeleton == SourceSkeleton(assembly::EmitSource(unnamed, options)));
    Require(SourceBytes(skeleton, options.syntax) == dataBytes);
  }
  if (options.comments == assembly::CommentText::kAscii) Require(test::IsSevenBit(source));
  if (options.comments == assembly::CommentText::kUtf8) Require(test::IsUtf8(source));

  // The C definitions and the header of their declarations.
  for (const bool definitions : {true, false}) {
    const auto emit = definitions ? assembly::EmitCSource : assembly::EmitCHeader;
    const std::string c = emit(effects, options);
    Require(LineEndsAre(c, options.syntax.lineEnd));
    const std::optional<std::string> skeleton = CSkeleton(c);
    Require(skeleton.has_value());
    Require(*skeleton == *CSkeleton(emit(unnamed, options)));
    if (definitions) Require(CBytes(*skeleton) == dataBytes);
    if (options.comments == assembly::CommentText::kAscii) Require(test::IsSevenBit(c));
    if (options.comments == assembly::CommentText::kUtf8) Require(test::IsUtf8(c));
  }
  return 0;
}
