#include "asm/emit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace fx::assembly {
namespace {

model::Effect MakeEffect(std::string name, std::vector<model::FrameRecord> records) {
  model::Effect effect;
  effect.name = std::move(name);
  for (const auto& r : records) effect.frames.Append() = r;
  return effect;
}

// The example's first effect and an effect without frames.
const std::vector<model::Effect> kEffects = {MakeEffect("Disparo", {{300, 15, 1}, {1000, 12, 40}}),
                                             MakeEffect("Vacio", {})};

TEST(EmitSource, ClassicDefaultsAreTheDialogListing) {
  EXPECT_EQ(EmitSource(kEffects, {}),
            ";Disparo\r\n"
            "EFECTO0:\tDB $2C, $1F, $01\r\n"
            "\t\t\tDB $E8, $3C, $08\r\n"
            "\t\t\tDB $FF\r\n"
            ";Vacio\r\n"
            "EFECTO1:\tDB $FF\r\n");
  EmitOptions noNoise;
  noNoise.noise = false;
  EXPECT_EQ(EmitSource({kEffects[0]}, noNoise),
            ";Disparo\r\nEFECTO0:\tDB $2C, $1F\r\n\t\t\tDB $E8, $3C\r\n\t\t\tDB $FF\r\n");
  EXPECT_EQ(EmitSource({}, {}), "");
}

TEST(EmitSource, SyntaxChoicesAndTable) {
  struct Case {
    Dialect dialect;
    HexStyle hex;
    const char* directive;
    const char* table;
    const char* expected;
  };
  const Case cases[] = {
      {Dialect::kSdas, HexStyle::kZeroX, ".db", "",
       ";Vacio\nFX0::\t.db 0xFF\n;Disparo\nFX1::\t.db 0x2C, 0x1F, 0x01\n\t\t\t.db 0xE8, 0x3C, "
       "0x08\n\t\t\t.db 0xFF\n"},
      {Dialect::kClassic, HexStyle::kSuffixH, "DEFB", "TAB",
       "TAB:\tDEFW FX0\n\t\t\tDEFW FX1\n;Vacio\nFX0:\tDEFB 0FFh\n;Disparo\nFX1:\tDEFB 2Ch, 1Fh, "
       "01h\n\t\t\tDEFB 0E8h, 3Ch, 08h\n\t\t\tDEFB 0FFh\n"},
      {Dialect::kSdas, HexStyle::kHash, ".byte", "T",
       "T::\t.word FX0\n\t\t\t.word FX1\n;Vacio\nFX0::\t.byte #FF\n;Disparo\nFX1::\t.byte #2C, "
       "#1F, #01\n\t\t\t.byte #E8, #3C, #08\n\t\t\t.byte #FF\n"},
  };
  for (const Case& c : cases) {
    EmitOptions options;
    options.syntax = DefaultSyntax(c.dialect);
    options.syntax.hex = c.hex;
    options.syntax.byteDirective = c.directive;
    options.syntax.wordDirective = WordDirectiveFor(c.directive);
    options.syntax.labelPrefix = "FX";
    options.syntax.lineEnd = LineEnd::kLf;
    options.tableLabel = c.table;
    EXPECT_EQ(EmitSource({kEffects[1], kEffects[0]}, options), c.expected) << c.directive;
  }
  EmitOptions empty;
  empty.tableLabel = "T";
  EXPECT_EQ(EmitSource({}, empty), "T:\r\n");
}

// A sink that refuses every whole line and records the pieces it is given instead.
class PieceSink final : public Sink {
 public:
  void Write(std::string_view bytes) override { pieces.emplace_back(bytes); }
  bool TryWriteWhole(std::string_view) override { return false; }
  std::vector<std::string> pieces;
};

TEST(SourceWriter, ARefusedLineGoesInItsPiecesInEveryNumberForm) {
  struct Case {
    HexStyle hex;
    bool noise;
    std::vector<std::string> frameLine;
  };
  const Case cases[] = {
      {HexStyle::kDollar, true, {"DB $E8, $3C", ", $08", "\r\n", "\t\t\t"}},
      {HexStyle::kSuffixH, true, {"DB 0E8h, 3Ch", ", 08h", "\r\n", "\t\t\t"}},
      {HexStyle::kZeroX, false, {"DB 0xE8, 0x3C", "", "\r\n", "\t\t\t"}},
  };
  for (const Case& c : cases) {
    EmitOptions options;
    options.syntax.hex = c.hex;
    options.noise = c.noise;
    PieceSink sink;
    SourceWriter(options, sink).Effect("Disparo", 0, kEffects[0].frames.records());
    std::string joined;
    for (const std::string& piece : sink.pieces) joined += piece;
    // The pieces make the same text as the whole lines would.
    EXPECT_EQ(joined, EmitSource({kEffects[0]}, options));
    // ";Disparo", line end, label; the first frame's four pieces; the second frame's.
    ASSERT_EQ(sink.pieces.size(), 3u + 4u + 4u + 2u);
    EXPECT_EQ(std::vector<std::string>(sink.pieces.begin() + 7, sink.pieces.begin() + 11),
              c.frameLine);
  }
}

TEST(CommentName, EveryForm) {
  struct Case {
    const char* name;
    CommentText comments;
    const char* expected;
  };
  const Case cases[] = {
      {"Explosi\xF3n\r\nB", CommentText::kCp1252, "Explosi\xF3n\r\nB"},
      {"Explosi\xF3n\r\nB", CommentText::kUtf8, "Explosi\xC3\xB3n  B"},
      {"Explosi\xF3n\r\nB", CommentText::kAscii, "Explosion  B"},
      {"\xC6\xD1\xDF\xFF\xA0\xA9\x85\x7F\t", CommentText::kAscii, "?N?y ?   "},
      {"\xA0\xFF\x85", CommentText::kUtf8, "\xC2\xA0\xC3\xBF "},
  };
  for (const Case& c : cases) EXPECT_EQ(CommentName(c.name, c.comments), c.expected) << c.name;
}

// Without nameLineEnds no name ends its comment's line, in any form; the other controls
// of the cp1252 form stay as read.
TEST(EmitSource, NameLineEndsAsBlanks) {
  for (const CommentText comments :
       {CommentText::kCp1252, CommentText::kUtf8, CommentText::kAscii}) {
    EmitOptions options;
    options.comments = comments;
    options.nameLineEnds = false;
    EXPECT_EQ(EmitSource({MakeEffect("a\r\nb\rc\nd", {})}, options),
              ";a  b c d\r\nEFECTO0:\tDB $FF\r\n");
  }
  EmitOptions raw;
  raw.nameLineEnds = false;
  EXPECT_EQ(EmitSource({MakeEffect("a\tb\x85", {})}, raw), ";a\tb\x85\r\nEFECTO0:\tDB $FF\r\n");
}

TEST(EmitCHeader, DeclarationsOnly) {
  EmitOptions options;
  options.syntax.lineEnd = LineEnd::kLf;
  options.tableLabel = "SFX";
  const auto odd = MakeEffect("a*/b/*c\nd", {{511, 0, 63}});
  EXPECT_EQ(EmitCHeader({kEffects[0], odd}, options),
            "/* Sound effects, one array per effect, each ending in 0xFF. */\n"
            "#ifndef FX2ASM_EFECTO_H\n#define FX2ASM_EFECTO_H\n\n"
            "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
            "/* Disparo */\nextern const unsigned char EFECTO0[];\n\n"
            "/* a* /b/ *c d */\nextern const unsigned char EFECTO1[];\n\n"
            "extern const unsigned char *const SFX[];\n\n"
            "#ifdef __cplusplus\n}\n#endif\n\n"
            "#define SFX_COUNT 2\n\n#endif\n");
  EXPECT_NE(EmitCHeader({}, options).find("\n#define SFX_COUNT 0\n"), std::string::npos);
  options.tableLabel.clear();
  EXPECT_EQ(EmitCHeader({}, options).find("COUNT"), std::string::npos);
}

TEST(EmitCHeader, IncludeGuardIsNoReservedName) {
  const std::pair<const char*, const char*> cases[] = {
      {"EFECTO", "FX2ASM_EFECTO_H"},
      {"SFX_", "FX2ASM_SFX_H"},
      {"_s", "FX2ASM_s_H"},
      {"a_b", "FX2ASM_a_b_H"},
  };
  for (const auto& [prefix, guard] : cases) {
    Syntax syntax;
    syntax.labelPrefix = prefix;
    EXPECT_EQ(CIncludeGuard(syntax), guard) << prefix;
  }
}

TEST(EmitCSource, DefinitionsAfterTheirDeclarations) {
  EmitOptions options;
  options.syntax.lineEnd = LineEnd::kLf;
  options.tableLabel = "SFX";
  const auto odd = MakeEffect("a*/b/*c\nd", {{511, 0, 63}});
  EXPECT_EQ(
      EmitCSource({kEffects[0], odd}, options),
      "/* Sound effects, one array per effect, each ending in 0xFF. */\n\n"
      "#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
      "extern const unsigned char EFECTO0[];\nextern const unsigned char EFECTO1[];\n"
      "extern const unsigned char *const SFX[];\n"
      "#ifdef __cplusplus\n}\n#endif\n\n"
      "/* Disparo */\nconst unsigned char EFECTO0[] = {\n"
      "\t0x2C, 0x1F, 0x01,\n\t0xE8, 0x3C, 0x08,\n\t0xFF\n};\n\n"
      "/* a* /b/ *c d */\nconst unsigned char EFECTO1[] = {\n\t0xFF, 0x10, 0x1F,\n\t0xFF\n};\n\n"
      "const unsigned char *const SFX[] = {\n\tEFECTO0,\n\tEFECTO1\n};\n");
  EXPECT_NE(EmitCSource({}, options).find("SFX[1] = {0};\n"), std::string::npos);
  options.noise = false;
  options.syntax.lineEnd = LineEnd::kCrLf;
  EXPECT_NE(EmitCSource(kEffects, options).find("\r\n\t0x2C, 0x1F,\r\n"), std::string::npos);
}

TEST(DataSize, EffectsAndTable) {
  // kEffects: two frames and none.
  const std::size_t frameCounts[] = {2, 0};
  EmitOptions options;
  EXPECT_EQ(DataSize(frameCounts, options), 8u);
  options.tableLabel = "T";
  options.noise = false;
  EXPECT_EQ(DataSize(frameCounts, options), 10u);
  EXPECT_EQ(DataSize({}, options), 0u);
}

TEST(EmitCHeader, CommentsKeepTheirFormWhole) {
  // Letters from U+00C0 to U+00DF have UTF-8 continuation bytes from 0x80 to 0x9F, which
  // must not be taken for C1 controls.
  const struct {
    CommentText comments;
    const char* comment;
  } cases[] = {
      {CommentText::kUtf8, "/* EXPLOSI\xC3\x93N \xC3\x80 \xC3\x9F  */"},
      {CommentText::kAscii, "/* EXPLOSION A ?  */"},
      {CommentText::kCp1252, "/* EXPLOSI\xD3N \xC0 \xDF  */"},
  };
  for (const auto& c : cases) {
    EmitOptions options;
    options.comments = c.comments;
    const std::string header = EmitCHeader({MakeEffect("EXPLOSI\xD3N \xC0 \xDF\x85", {})}, options);
    EXPECT_NE(header.find(std::string(c.comment) + "\r\n"), std::string::npos) << header;
  }
}

TEST(EmitBinary, BytesTableAndOrigin) {
  EmitOptions options;
  EXPECT_EQ(EmitBinary(kEffects, options), std::string("\x2C\x1F\x01\xE8\x3C\x08\xFF\xFF", 8));
  options.tableLabel = "T";
  options.origin = 0x8000;
  options.noise = false;
  EXPECT_EQ(EmitBinary(kEffects, options),
            std::string("\x04\x80\x09\x80\x2C\x1F\xE8\x3C\xFF\xFF", 10));
  options.origin = 0xFFF6;  // 10 bytes fit exactly below 0x10000
  EXPECT_TRUE(EmitBinary(kEffects, options).has_value());
  options.origin = 0xFFF7;
  EXPECT_FALSE(EmitBinary(kEffects, options).has_value());
  EXPECT_EQ(model::EffectByteCount(kEffects[0].frames.size(), true), 7u);
  EXPECT_EQ(model::EffectByteCount(kEffects[1].frames.size(), false), 1u);
}

}  // namespace
}  // namespace fx::assembly
