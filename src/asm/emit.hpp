// The effects written out: as assembler source in a chosen syntax, as a C header, or as
// the bytes an assembler makes of the source. Every form takes each frame's bytes from
// model::EncodeFrame, as the dialog program's listing does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asm/syntax.hpp"
#include "model/frames.hpp"

namespace fx::assembly {

// How effect names reach comments.
enum class CommentText {
  // The name's bytes unchanged, as the dialog program writes them.
  kCp1252,
  // The name's characters (U+0000 to U+00FF) in UTF-8.
  kUtf8,
  // 7-bit: accented Latin letters without their accent, other non-ASCII bytes "?".
  kAscii
};

// Everything the output forms need beyond the effects.
struct EmitOptions {
  // Source syntax; its labelPrefix and lineEnd also serve the C header.
  Syntax syntax;
  // True writes the noise byte of every frame.
  bool noise = true;
  // Label of the table of effect addresses; empty for none.
  std::string tableLabel;
  // How names are written in comments.
  CommentText comments = CommentText::kCp1252;
  // Binary only: the address the first byte is loaded at.
  std::uint32_t origin = 0;
};

// The name as a comment of the given kind shows it. kUtf8 and kAscii turn every control
// character (C0, DEL, C1) into a blank, so that the comment stays on its line.
std::string CommentName(std::string_view name, CommentText comments);

// The bytes the effect occupies: two or three per frame, then the end mark 0xFF.
std::size_t EffectSize(const model::Effect& effect, bool noise);

// The label of effect `number`: the syntax's prefix and the number in decimal.
std::string EffectLabel(const Syntax& syntax, std::size_t number);

// Assembler source: the table (when asked for) at the start, then per effect ";name", its
// label, one byte line per frame and the end mark $FF. With the classic defaults this is
// the dialog program's listing byte for byte.
std::string EmitSource(const std::vector<model::Effect>& effects, const EmitOptions& options);

// The C header's include guard: "FX2ASM_PREFIX_H" with every run of underscores made
// one, so that no prefix gives a name the compiler reserves.
std::string CIncludeGuard(const Syntax& syntax);

// A C header of declarations only: include guard, `extern const unsigned char PREFIXn[];`
// per effect and, with a table, the extern array of pointers and LABEL_COUNT; C linkage
// under C++.
std::string EmitCHeader(const std::vector<model::Effect>& effects, const EmitOptions& options);

// The C definitions that go with EmitCHeader: one `const unsigned char` array per effect
// holding the bytes of its source lines and, with a table, the array of pointers. It
// declares its arrays first (with C linkage under C++), so it includes nothing.
std::string EmitCSource(const std::vector<model::Effect>& effects, const EmitOptions& options);

// The number of bytes every form holds: the effects and, with a table, two per effect.
std::size_t DataSize(const std::vector<model::Effect>& effects, const EmitOptions& options);

// The table of little-endian addresses (when asked for) counted from options.origin, then
// every effect's bytes; none when a table is asked for and the bytes do not fit below
// address 0x10000.
std::optional<std::string> EmitBinary(const std::vector<model::Effect>& effects,
                                      const EmitOptions& options);

}  // namespace fx::assembly
