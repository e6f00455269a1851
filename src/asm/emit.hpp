// The effects written out: as assembler source in a chosen syntax, as a C header, or as
// the bytes an assembler makes of the source. Every form takes each frame's bytes from
// model::EncodeFrame, as the dialog program's listing does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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
  // True keeps a name's CR and LF in its source comment, as the dialog program's listing
  // does (kCp1252; the other forms blank them anyway); false writes each as a blank, so
  // that the comment stays on its line in every assembler.
  bool nameLineEnds = true;
  // Binary only: the address the first byte is loaded at.
  std::uint32_t origin = 0;
};

// The name as a comment of the given kind shows it. kUtf8 and kAscii turn every control
// character (C0, DEL, C1) into a blank, so that the comment stays on its line.
std::string CommentName(std::string_view name, CommentText comments);

// The label of effect `number`: the syntax's prefix and the number in decimal.
std::string EffectLabel(const Syntax& syntax, std::size_t number);

// Where generated text goes, piece by piece.
class Sink {
 public:
  virtual ~Sink() = default;
  // Writes the bytes.
  virtual void Write(std::string_view bytes) = 0;
  // Writes the bytes when that takes no more than a copy (a buffer with room for them)
  // and gives true; else writes nothing and gives false, and the caller writes the same
  // bytes in pieces.
  virtual bool TryWriteWhole(std::string_view bytes) = 0;
};

// A sink that appends to a text in memory.
class StringSink final : public Sink {
 public:
  // Appends to `out`, which must outlive the sink.
  explicit StringSink(std::string& out) : out_(out) {}
  void Write(std::string_view bytes) override { out_ += bytes; }
  bool TryWriteWhole(std::string_view bytes) override {
    out_ += bytes;
    return true;
  }

 private:
  std::string& out_;
};

// Writes assembler source into a sink one effect at a time. Each frame's line (bytes,
// line end and the next line's indent) is filled in place in a small buffer and offered
// to the sink whole; when the sink refuses it, the pieces go one by one: the bytes, the
// noise byte, the line end, the indent. With the classic defaults and a buffered file
// this is the dialog program's listing, bytes and system writes alike.
class SourceWriter {
 public:
  // Writes with `options` into `sink`; both must outlive the writer.
  SourceWriter(const EmitOptions& options, Sink& sink);
  // The table of the addresses of effects 0 to count - 1, when options.tableLabel names one.
  void Table(std::size_t count);
  // Effect `number`: ";name", its label, one line per frame and the end mark $FF.
  void Effect(std::string_view name, std::size_t number,
              std::span<const model::FrameRecord> frames);

 private:
  void FillFrame(const model::FrameBytes& bytes);

  const EmitOptions& options_;
  Sink& sink_;
  std::string_view eol_;
  // The frame line: "DB $2C, $1F, $01" then the line end and three TABs.
  std::string line_;
  // Where the bytes piece and the noise piece end in line_.
  std::size_t bytesEnd_ = 0;
  std::size_t noiseEnd_ = 0;
  // With a fixed-width number form, where each byte's two digits go; else the line is
  // made again per frame.
  bool fixedWidth_ = false;
  std::size_t digits_[3] = {};
  // "DB $FF".
  std::string endMark_;
};

// Assembler source: the table (when asked for) at the start, then per effect ";name", its
// label, one byte line per frame and the end mark $FF. With the classic defaults this is
// the dialog program's listing byte for byte.
std::string EmitSource(const std::vector<model::Effect>& effects, const EmitOptions& options);

// The C header's include guard: "FX2ASM_PREFIX_H" with every run of underscores made
// one, so that no prefix gives a name the compiler reserves.
std::string CIncludeGuard(const Syntax& syntax);

// The name of effect `number`, for the forms that need every name before the first frame.
using EffectNames = std::function<std::string_view(std::size_t number)>;

// A C header of declarations only: include guard, `extern const unsigned char PREFIXn[];`
// per effect and, with a table, the extern array of pointers and LABEL_COUNT; C linkage
// under C++.
std::string EmitCHeader(const std::vector<model::Effect>& effects, const EmitOptions& options);
// EmitCHeader of `count` effects known by their names alone.
void WriteCHeader(std::size_t count, const EffectNames& nameOf, const EmitOptions& options,
                  Sink& sink);

// The C definitions that go with EmitCHeader: one `const unsigned char` array per effect
// holding the bytes of its source lines and, with a table, the array of pointers. It
// declares its arrays first (with C linkage under C++), so it includes nothing.
std::string EmitCSource(const std::vector<model::Effect>& effects, const EmitOptions& options);

// EmitCSource written effect by effect: Start with the count, Effect for each in order,
// then End with the same count.
class CSourceWriter {
 public:
  // Writes with `options` into `sink`; both must outlive the writer.
  CSourceWriter(const EmitOptions& options, Sink& sink);
  // The comment and the declarations of `count` arrays.
  void Start(std::size_t count);
  // The array of effect `number`.
  void Effect(std::string_view name, std::size_t number,
              std::span<const model::FrameRecord> frames);
  // The table of the `count` arrays, when options.tableLabel names one.
  void End(std::size_t count);

 private:
  const EmitOptions& options_;
  Sink& sink_;
};

// The number of bytes every form holds for effects of the given frame counts: the effects
// and, with a table, two per effect.
std::size_t DataSize(std::span<const std::size_t> frameCounts, const EmitOptions& options);

// The table of little-endian addresses (when asked for) counted from options.origin, then
// every effect's bytes; none when a table is asked for and the bytes do not fit below
// address 0x10000.
std::optional<std::string> EmitBinary(const std::vector<model::Effect>& effects,
                                      const EmitOptions& options);
// EmitBinary's table of effects of the given frame counts (nothing without a table); false,
// with nothing written, when the bytes do not fit below address 0x10000.
bool WriteBinaryTable(std::span<const std::size_t> frameCounts, const EmitOptions& options,
                      Sink& sink);
// The bytes of one effect, as EmitBinary writes them after the table.
void WriteBinaryEffect(std::span<const model::FrameRecord> frames, const EmitOptions& options,
                       Sink& sink);

}  // namespace fx::assembly
