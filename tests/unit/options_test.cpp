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
      {{"--player", "--machine", "msx", "--format", "c", "a.fx"}, "--format asm only"},
      {{"--player-only", "--machine", "msx", "--format", "h"}, "--format asm only"},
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
      {{"--format", "c", "--player", "a.fx"}, "--player applies to --format asm only"},
      {{"--label-colon", "two", "a.fx"}, "--label-colon 'two': none or one"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.action, Action::kUsageError) << c.message;
    EXPECT_EQ(line.text, c.message);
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
       "--table 'DB' is an assembler directive, which no assembler takes as a label"},
      {{"--table", "defw", "--directive", "defb"},
       "--table 'defw' is an assembler directive, which no assembler takes as a label"},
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

}  // namespace
}  // namespace fx::cli
