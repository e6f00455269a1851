// Assembler syntaxes that generated Z80 source is written in: directives, number
// forms, label definitions and line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fx::assembly {

// How a hexadecimal number is written: $2C, #2C, 0x2C or 02Ch.
enum class HexStyle { kDollar, kHash, kZeroX, kSuffixH };

// The line end of generated source.
enum class LineEnd { kCrLf, kLf };

// The family of assembler the source is for.
enum class Dialect {
  // Pasmo, z80asm, GNU as, asm80, crasm (without the colon): "DB", "LABEL:".
  kClassic,
  // SDCC's sdasz80 and GNU as -sdcc: ".db", "LABEL::" (exported), "#" before immediates.
  kSdas
};

// One complete choice of syntax.
struct Syntax {
  Dialect dialect = Dialect::kClassic;
  std::string byteDirective = "DB";
  std::string wordDirective = "DW";
  HexStyle hex = HexStyle::kDollar;
  LineEnd lineEnd = LineEnd::kCrLf;
  std::string labelPrefix = "EFECTO";
  // Classic only: a label is defined as "NAME:" (true) or as a bare "NAME" in the first
  // column, for assemblers that take no colon. sdas always writes "NAME::".
  bool labelColon = true;
};

// The dialect's defaults: classic is the dialog program's own form (DB, $2C, CR LF).
Syntax DefaultSyntax(Dialect dialect);

// `value` in hexadecimal, upper-case, with at least `digits` digits, in `style`;
// the kSuffixH form starts with a digit ("0FFh") and never with 0B or 0D ("00B1h").
std::string FormatHex(std::uint32_t value, int digits, HexStyle style);

// "\r\n" or "\n".
std::string_view LineEndText(LineEnd lineEnd);

// The text that defines `label` at the start of a line: "NAME:" or "NAME" (classic, as
// labelColon says) or "NAME::" (sdas, which exports it to the linker).
std::string LabelDefinition(const Syntax& syntax, std::string_view label);

// The 16-bit directive that pairs with a byte directive, in its case: DB gives DW, DEFB
// DEFW, BYTE WORD, and the same with a leading dot (.db .dw, .defb .defw, .byte .word);
// empty for any other word (.dbyte, DM, DEFM...).
std::string WordDirectiveFor(std::string_view byteDirective);

// The assemblers of classic source that take `word` (letter case ignored) for a directive
// or a reserved word, so that no label may be named so: "Pasmo, crasm and asm80"; empty
// when none does.
std::string DirectiveOwners(std::string_view word);

// Why `label` cannot name data in C or C++: a keyword, a name the language reserves, or
// the header's include guard (CIncludeGuard); empty when it can.
std::string CLabelFault(std::string_view label, const Syntax& syntax);

// Why `label` cannot be a label in Z80 source of `syntax`: a register, condition or
// instruction name, or in classic source a directive of one of its assemblers
// (DirectiveOwners); empty when it can.
std::string AsmLabelFault(std::string_view label, const Syntax& syntax);

// The bytes that Z80 source as this program writes it (the player routine) assembles to:
// the base instruction set, the byte, word and space directives; none when a line holds
// anything else.
std::optional<std::size_t> AssembledBytes(std::string_view source);

}  // namespace fx::assembly
