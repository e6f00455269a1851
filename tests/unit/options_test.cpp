#include "cli/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fx::cli {
namespace {

CommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "fx2asm-cli");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(ParseCommandLine, DefaultsAreTheDialogListing) {
  const CommandLine line = Parse({"a.fx"});
  ASSERT_EQ(line.action, Action::kConvert) << line.text;
  const Options& o = line.options;
  EXPECT_EQ(o.inputs, std::vector<std::string>{"a.fx"});
  EXPECT_EQ(o.format, Format::kAsm);
  EXPECT_TRUE(o.emit.noise);
  EXPECT_EQ(o.emit.syntax.byteDirective, "DB");
  EXPECT_EQ(o.emit.syntax.hex, assembly::HexStyle::kDollar);
  EXPECT_EQ(o.emit.syntax.labelPrefix, "EFECTO");
  EXPECT_EQ(o.emit.syntax.lineEnd, assembly::LineEnd::kCrLf);
  EXPECT_EQ(o.emit.comments, assembly::CommentText::kCp1252);
  EXPECT_TRUE(o.emit.tableLabel.empty());
  EXPECT_TRUE(o.output.empty());
}

TEST(ParseCommandLine, ChoicesAndOverrides) {
  CommandLine line =
      Parse({"--syntax", "sdas", "--hex", "h", "--eol", "lf", "--no-noise", "--label-prefix",
             "SFX_", "--table", "SFXTAB", "--comments", "utf8", "-o", "-", "-"});
  ASSERT_EQ(line.action, Action::kConvert) << line.text;
  EXPECT_EQ(line.options.emit.syntax.byteDirective, ".db");
  EXPECT_EQ(line.options.emit.syntax.wordDirective, ".dw");
  EXPECT_EQ(line.options.emit.syntax.hex, assembly::HexStyle::kSuffixH);
  EXPECT_EQ(line.options.emit.syntax.lineEnd, assembly::LineEnd::kLf);
  EXPECT_FALSE(line.options.emit.noise);
  EXPECT_EQ(line.options.emit.syntax.labelPrefix, "SFX_");
  EXPECT_EQ(line.options.emit.comments, assembly::CommentText::kUtf8);
  EXPECT_EQ(line.options.output, "-");

  line = Parse({"--no-noise", "--noise", "--directive", "defb", "--table", "T", "a.fx"});
  ASSERT_EQ(line.action, Action::kConvert) << line.text;
  EXPECT_TRUE(line.options.emit.noise);  // the last of the two counts
  EXPECT_EQ(line.options.emit.syntax.wordDirective, "defw");

  for (const auto& [text, origin] : {std::pair{"32768", 0x8000u},
                                     {"0x8000", 0x8000u},
                                     {"C000h", 0xC000u},
                                     {"0", 0u},
                                     {"65535", 0xFFFFu}}) {
    line = Parse({"--format", "bin", "--org", text, "a.fx"});
    ASSERT_EQ(line.action, Action::kConvert) << text << ": " << line.text;
    EXPECT_EQ(line.options.emit.origin, origin) << text;
  }
  EXPECT_EQ(Parse({"--help"}).action, Action::kHelp);
  EXPECT_EQ(Parse({"--version"}).action, Action::kVersion);
  EXPECT_EQ(Parse({"--list", "a.fx", "b.fx"}).action, Action::kConvert);
}

TEST(ParseCommandLine, PlayerAndPreview) {
  CommandLine line = Parse({"--player", "--machine", "spectrum", "--channel", "a", "a.fx"});
  ASSERT_EQ(line.action, Action::kConvert) << line.text;
  EXPECT_TRUE(line.options.player);
  EXPECT_EQ(line.options.machine, model::Machine::kSpectrum);
  EXPECT_EQ(line.options.channels, 1);
  EXPECT_EQ(line.options.playerRam, std::nullopt);

  // A set of channels; the variables where the game wants them, in --org's forms.
  for (const auto& [ram, address] :
       {std::pair<const char*, int>{"49152", 0xC000}, {"0xE000", 0xE000}, {"FFF0h", 0xFFF0}}) {
    line = Parse({"--player", "--machine", "msx", "--channel", "CbA", "--player-ram", ram, "a.fx"});
    ASSERT_EQ(line.action, Action::kConvert) << line.text;
    EXPECT_EQ(line.options.channels, 7);
    EXPECT_EQ(line.options.playerRam, address) << ram;
  }

  // The routine alone needs no input; the channel defaults to C.
  line = Parse({"--player", "--machine", "cpc", "--player-buffer", "D100h", "a.fx"});
  EXPECT_EQ(line.options.playerBuffer, 0xD100);
  line =
      Parse({"--player", "--format", "h", "--machine", "cpc", "--player-buffer", "D100h", "a.fx"});
  EXPECT_EQ(line.options.playerBuffer, 0xD100);
  // The C declarations, with the data's or alone.
  line = Parse({"--player", "--format", "h", "--machine", "msx", "--channel", "ab", "a.fx"});
  EXPECT_EQ(line.action, Action::kConvert) << line.text;
  line = Parse({"--player-only", "--format", "h", "--machine", "msx", "--player-ram", "0xD000"});
  EXPECT_EQ(line.action, Action::kConvert) << line.text;
  line = Parse({"--player-only", "--machine", "cpc", "--syntax", "sdas", "-o", "p.s"});
  ASSERT_EQ(line.action, Action::kConvert) << line.text;
  EXPECT_TRUE(line.options.playerOnly);
  EXPECT_EQ(line.options.machine, model::Machine::kCpc);
  EXPECT_EQ(line.options.channels, player::kChannelC);
  EXPECT_EQ(line.options.emit.syntax.dialect, assembly::Dialect::kSdas);

  // The preview takes the data options; the machine is optional there.
  line = Parse({"--preview", "p.html", "--wav", "sounds", "--no-noise", "a.fx"});
  ASSERT_EQ(line.action, Action::kConvert) << line.text;
  EXPECT_EQ(line.options.preview, "p.html");
  EXPECT_EQ(line.options.wavDir, "sounds");
  EXPECT_FALSE(line.options.emit.noise);
  EXPECT_EQ(line.options.machine, std::nullopt);
  line = Parse({"--wav", "sounds", "--machine", "cpc", "-"});
  ASSERT_EQ(line.action, Action::kConvert) << line.text;
  EXPECT_EQ(line.options.machine, model::Machine::kCpc);
}

TEST(ParseCommandLine, UsageErrors) {
  struct Case {
    std::vector<const char*> args;
    const char* message;  // part of the error text
  };
  const Case cases[] = {
      {{"--bogus", "a.fx"}, "unknown option --bogus"},
      {{"a.fx", "-o"}, "-o needs a value (FILE)"},
      {{}, "no input files"},
      {{"--format", "pdf", "a.fx"}, "--format 'pdf': asm, c, h, bin, afb or afx"},
      {{"-o", "x", "a.fx", "b.fx"}, "-o takes one input, 2 were given"},
      {{"-o", "x", "--output-dir", "d", "a.fx"}, "exclude each other"},
      {{"--list", "-o", "x", "a.fx"}, "-o does not apply to --list"},
      {{"-", "-"}, "only once"},
      {{"--output-dir", "d", "-"}, "use -o"},
      {{"--directive", "Db", "a.fx"}, "one case only"},
      {{"--directive", "D B", "a.fx"}, "one case only"},
      {{"--directive", "DM", "--table", "T", "a.fx"}, "16-bit directive"},
      {{"--label-prefix", "9x", "a.fx"}, "not a name"},
      {{"--label-prefix", "", "a.fx"}, "--label-prefix has an empty value"},
      {{"--table", "T-1", "a.fx"}, "not a name"},
      {{"--table", "EFECTO12", "a.fx"}, "the label of an effect"},
      {{"--format", "bin", "--org", "65536", "a.fx"}, "--org '65536'"},
      {{"--format", "bin", "--org", "$8000", "a.fx"}, "--org '$8000'"},
      {{"--format", "bin", "--org", "0x", "a.fx"}, "--org '0x'"},
      // A value holding a line end is quoted for the shell, so the message stays one line.
      {{"--format", "bin", "--org", "1\n2", "a.fx"}, "--org '1'$'\\n''2': an address"},
      {{"--table", "T\r", "a.fx"}, "--table 'T'$'\\r': not a name"},
      {{"--org", "0", "a.fx"}, "--org applies to --format bin only"},
      {{"--format", "c", "--syntax", "sdas", "a.fx"}, "--syntax applies to --format asm only"},
      {{"--format", "bin", "--eol", "lf", "a.fx"}, "--eol applies to --format asm, c and h only"},
      {{"--hex", "HEX", "a.fx"}, "--hex"},
      {{"--player", "a.fx"}, "--player needs --machine"},
      {{"--player-only"}, "--player-only needs --machine"},
      {{"--player", "--machine", "amiga", "a.fx"}, "--machine"},
      {{"--player", "--machine", "msx", "--channel", "d", "a.fx"}, "--channel"},
      {{"--player", "--machine", "msx", "--channel", "aa", "a.fx"}, "--channel 'aa'"},
      {{"--channel", "a", "a.fx"}, "--channel applies to --player"},
      {{"--player-ram", "0xC000", "a.fx"}, "--player-ram applies to --player"},
      {{"--player-only", "--machine", "msx", "--player-ram", "$C000"}, "--player-ram '$C000'"},
      {{"--player-only", "--machine", "msx", "--player-ram", "65532"}, "65531"},
      {{"--player-only", "--machine", "msx", "--channel", "abc", "--player-ram", "FFF1h"},
       "65520 for the player's 16 bytes"},
      {{"--machine", "msx", "a.fx"}, "--machine applies to"},
      {{"--player", "--player-only", "--machine", "msx"}, "exclude each other"},
      {{"--player-buffer", "0xD000", "a.fx"}, "--player-buffer applies to --player"},
      {{"--player-only", "--machine", "msx", "--player-buffer", "65523"},
       "an address from 0 to 65522 for the 14-byte register image"},
      {{"--player-only", "--machine", "msx", "--player-ram", "0xD000", "--player-buffer", "0xCFF3"},
       "would overlap the player's variables"},
      {{"--player", "--machine", "msx", "--format", "c", "a.fx"}, "--format asm and h only"},
      {{"--player-only", "--machine", "msx", "--format", "bin"}, "--format asm or h only"},
      {{"--player-only", "--machine", "msx", "--format", "h", "--label-prefix", "S_"},
       "the C name 'S__INIT' holds '__'"},
      {{"--player", "--machine", "msx", "--list", "a.fx"}, "does not apply to --list"},
      {{"--player", "--machine", "msx", "--table", "EFECTO_T", "a.fx"}, "the player's labels"},
      {{"--player-only", "--machine", "msx", "a.fx"}, "give no INPUT"},
      {{"--player-only", "--machine", "msx", "--directive", "DM"}, "16-bit directive"},
      {{"--player-only", "--machine", "msx", "--output-dir", "d"},
       "--output-dir does not apply to --player-only"},
      {{"--preview", "p.html"}, "no input files"},
      {{"--preview", "p.html", "a.fx", "b.fx"}, "take one input, 2 were given"},
      {{"--wav", "d", "-o", "x", "a.fx"}, "-o does not apply to --preview and --wav"},
      {{"--preview", "p.html", "--list", "a.fx"}, "exclude each other"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.action, Action::kUsageError) << c.message;
    EXPECT_NE(line.text.find(c.message), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
  }
}

// Every option that takes a value, given an empty one; every option that does not apply,
// in each mode; repeats and mistyped names.
TEST(ParseCommandLine, OptionTableRules) {
  struct Case {
    std::vector<const char*> args;
    const char* message;  // the whole error text
  };
  const Case cases[] = {
      {{"-o", "", "a.fx"}, "-o has an empty value"},
      {{"--output=", "a.fx"}, "-o has an empty value"},
      {{"--output-dir", "", "a.fx"}, "--output-dir has an empty value"},
      {{"--preview", "", "a.fx"}, "--preview has an empty value"},
      {{"--wav", "", "a.fx"}, "--wav has an empty value"},
      {{"--table", "", "a.fx"}, "--table has an empty value"},
      {{"--directive", "", "a.fx"}, "--directive has an empty value"},
      {{"--format", "", "a.fx"}, "--format has an empty value"},
      {{"--format", "bin", "--org", "", "a.fx"}, "--org has an empty value"},
      {{""}, "an INPUT is an empty name"},
      {{"--preview", "--wav", "d", "a.fx"}, "--preview needs a value (FILE.html)"},
      {{"a.fx", "--table"}, "--table needs a value (LABEL)"},
      {{"-o", "a", "-o", "b", "a.fx"}, "-o is given 2 times; give it once"},
      {{"--format", "c", "--format=h", "a.fx"}, "--format is given 2 times; give it once"},
      {{"-q", "--quiet", "a.fx"}, "--quiet is given 2 times; give it once"},
      {{"-qq", "a.fx"}, "--quiet is given 2 times; give it once"},
      {{"--noise", "--no-noise", "--noise", "a.fx"}, "--noise is given 2 times; give it once"},
      {{"--strict", "--strict", "a.fx"}, "--strict is given 2 times; give it once"},
      {{"--list", "--list", "a.fx"}, "--list is given 2 times; give it once"},
      {{"--player", "--machine", "msx", "--player", "a.fx"},
       "--player is given 2 times; give it once"},
      {{"--version", "--version"}, "--version is given 2 times; give it once"},
      {{"-q-", "-o", "x", "a.fx"}, "--quiet takes no value (-q- is not understood)"},
      {{"-qx", "a.fx"}, "--quiet takes no value (-qx is not understood)"},
      {{"\xE2\x80\x93o", "x.asm", "a.fx"},
       "unknown option \xE2\x80\x93o (options start with '-'; a file of that name is "
       "./\xE2\x80\x93o)"},
      {{"--", "a.fx", "\xE2\x88\x92o\n"}, nullptr},
      {{"--format", "p\ndf", "a.fx"}, "--format 'p'$'\\n''df': asm, c, h, bin, afb or afx"},
      {{"-x\x1B[31m", "a.fx"}, "unknown option '-x'$'\\033''[31m'"},
      {{"--formt", "c", "a.fx"}, "unknown option --formt (did you mean --format?)"},
      {{"--no-nosie", "a.fx"}, "unknown option --no-nosie (did you mean --no-noise?)"},
      {{"--tabel=T", "a.fx"}, "unknown option --tabel (did you mean --table?)"},
      {{"-x", "a.fx"}, "unknown option -x"},
      {{"--noise=false", "a.fx"}, "--noise takes no value (--noise=false is not understood)"},
      {{"--no-noise=1", "a.fx"}, "--no-noise takes no value (--no-noise=1 is not understood)"},
      {{"--list", "--format", "bin", "a.fx"}, "--format does not apply to --list"},
      {{"--list", "--hex", "h", "a.fx"}, "--hex does not apply to --list"},
      {{"--list", "--eol", "lf", "a.fx"}, "--eol does not apply to --list"},
      {{"--list", "--table", "T", "a.fx"}, "--table does not apply to --list"},
      {{"--list", "--comments", "utf8", "a.fx"}, "--comments does not apply to --list"},
      {{"--preview", "p.html", "--format", "c", "a.fx"},
       "--format does not apply to --preview and --wav"},
      {{"--wav", "d", "--org", "0", "a.fx"}, "--org does not apply to --preview and --wav"},
      {{"--preview", "p.html", "--table", "T", "a.fx"},
       "--table does not apply to --preview and --wav"},
      {{"--player-only", "--machine", "msx", "--strict"},
       "--strict does not apply to --player-only"},
      {{"--player-only", "--machine", "msx", "--table", "T"},
       "--table does not apply to --player-only"},
      {{"--format", "bin", "--label-prefix", "S", "a.fx"},
       "--label-prefix applies to --format asm, c, h and afx only"},
      {{"--format", "afb", "--table", "T", "a.fx"},
       "--table applies to --format asm, c, h and bin only"},
      {{"--afb-names", "no", "a.fx"}, "--afb-names applies to --format afb only"},
      {{"--format", "afb", "--afb-names", "off", "a.fx"}, "--afb-names 'off': yes or no"},
      {{"--format", "afx", "a.fx", "b.fx"}, "--format afx takes one input, 2 were given"},
      {{"--format", "bin", "--comments", "ascii", "a.fx"},
       "--comments applies to --format asm, c and h only"},
      {{"--format", "h", "--label-colon", "none", "a.fx"},
       "--label-colon applies to --format asm only"},
      {{"--format", "c", "--player", "a.fx"}, "--player applies to --format asm and h only"},
      {{"--label-colon", "two", "a.fx"}, "--label-colon 'two': none or one"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    // No message: after "--" any argument is an input.
    EXPECT_EQ(line.action, c.message ? Action::kUsageError : Action::kConvert) << c.args[0];
    EXPECT_EQ(line.text, c.message ? c.message : "");
  }
  // "--" ends the options; an option's value may look like "-".
  CommandLine line = Parse({"-o", "-", "--", "-q"});
  ASSERT_EQ(line.action, Action::kConvert) << line.text;
  EXPECT_EQ(line.options.inputs, std::vector<std::string>{"-q"});
  line = Parse({"-q", "--label-colon", "none", "a.fx"});
  ASSERT_EQ(line.action, Action::kConvert) << line.text;
  EXPECT_TRUE(line.options.quiet);
  EXPECT_FALSE(line.options.emit.syntax.labelColon);
}

// Names that the output's readers would not take as names.
TEST(ParseCommandLine, NamesThatBreakTheOutput) {
  struct Case {
    std::vector<const char*> args;
    const char* message;  // empty: accepted
  };
  const Case cases[] = {
      {{"--format", "c", "--table", "int"}, "--table 'int' is a C keyword"},
      {{"--format", "h", "--table", "static"}, "--table 'static' is a C keyword"},
      {{"--format", "h", "--table", "class"}, "--table 'class' is a C keyword"},
      {{"--format", "c", "--table", "_Table"},
       "--table '_Table' starts with '_' and a capital letter, which C reserves"},
      {{"--format", "c", "--table", "my__table"},
       "--table 'my__table' holds '__', which C reserves"},
      {{"--format", "h", "--table", "FX2ASM_EFECTO_H"},
       "--table 'FX2ASM_EFECTO_H' is the header's include guard"},
      {{"--format", "h", "--label-prefix", "SFX_", "--table", "FX2ASM_SFX_H"},
       "--table 'FX2ASM_SFX_H' is the header's include guard"},
      {{"--format", "h", "--label-prefix", "_S"},
       "--label-prefix '_S' starts with '_' and a capital letter, which C reserves"},
      {{"--format", "c", "--label-prefix", "a__"},
       "--label-prefix 'a__' holds '__', which C reserves"},
      {{"--table", "ld"},
       "--table 'ld' is a Z80 instruction name, which no assembler takes as a label"},
      {{"--table", "A"}, "--table 'A' is a Z80 register name, which no assembler takes as a label"},
      {{"--table", "IXH"},
       "--table 'IXH' is a Z80 register name, which no assembler takes as a label"},
      {{"--table", "nz"},
       "--table 'nz' is a Z80 condition name, which no assembler takes as a label"},
      {{"--table", "DB"},
       "--table 'DB' is a directive of Pasmo, z80asm, GNU as, crasm, asm80 and other classic "
       "assemblers, which no label may be named after"},
      {{"--table", "defw", "--directive", "defb"},
       "--table 'defw' is a directive of Pasmo, z80asm, GNU as, asm80 and other classic "
       "assemblers, which no label may be named after"},
      // Each assembler's own words, in either case.
      {{"--table", "exitm"},
       "--table 'exitm' is a directive of Pasmo and crasm, which no label may be named after"},
      {{"--table", "EXITM"},
       "--table 'EXITM' is a directive of Pasmo and crasm, which no label may be named after"},
      {{"--table", "irp"},
       "--table 'irp' is a directive of Pasmo, which no label may be named after"},
      {{"--table", "High"},
       "--table 'High' is a directive of Pasmo, which no label may be named after"},
      {{"--table", "seek"},
       "--table 'seek' is a directive of z80asm, which no label may be named after"},
      {{"--table", "psect"},
       "--table 'psect' is a directive of GNU as, which no label may be named after"},
      {{"--table", "asc"},
       "--table 'asc' is a directive of crasm, which no label may be named after"},
      {{"--table", "fcb"},
       "--table 'fcb' is a directive of asm80, which no label may be named after"},
      {{"--syntax", "sdas", "--table", "hl"},
       "--table 'hl' is a Z80 register name, which no assembler takes as a label"},
      // sdas directives start with a dot, so a plain word is a label there.
      {{"--syntax", "sdas", "--table", "db"}, ""},
      {{"--format", "c", "--table", "ld"}, ""},
      {{"--table", "int"}, ""},
      {{"--format", "bin", "--table", "A"}, ""},  // binary output names nothing
      // The bare prefix is no effect's label.
      {{"--table", "EFECTO"}, ""},
      {{"--format", "h", "--table", "EFECTO"}, ""},
      {{"--format", "c", "--label-prefix", "_s", "--table", "t_"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<const char*> args = c.args;
    args.push_back("a.fx");
    const CommandLine line = Parse(args);
    if (*c.message == '\0') {
      EXPECT_EQ(line.action, Action::kConvert) << args[args.size() - 2] << ": " << line.text;
    } else {
      EXPECT_EQ(line.action, Action::kUsageError) << c.message;
      EXPECT_EQ(line.text, c.message);
    }
  }
}

// Names as messages show them: one line of valid UTF-8, as the shell would read them back.
TEST(QuotedName, EscapesWhatATerminalWouldNotShow) {
  struct Case {
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"in.fx", "in.fx"},
      {"my file.fx", "my file.fx"},
      {"caf\xC3\xA9.fx", "caf\xC3\xA9.fx"},
      {"a\nb.fx", "'a'$'\\n''b.fx'"},
      {"\x1B[31mred", "$'\\033''[31mred'"},
      {"bad\xFF", "'bad'$'\\377'"},
      {"tab\t\r", "'tab'$'\\t\\r'"},
      {"it's\n", "'it'\\''s'$'\\n'"},
      {"c1\xC2\x85", "'c1'$'\\302\\205'"},             // NEL, a C1 control
      {"over\xC0\xAF", "'over'$'\\300\\257'"},         // an overlong '/'
      {"cut\xE2\x80", "'cut'$'\\342\\200'"},           // a character cut short
      {"sur\xED\xA0\x80", "'sur'$'\\355\\240\\200'"},  // a surrogate
      {"del\x7F", "'del'$'\\177'"},
  };
  for (const Case& c : cases) EXPECT_EQ(QuotedName(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace fx::cli
