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
  EXPECT_EQ(line.options.machine, player::Machine::kSpectrum);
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
  EXPECT_EQ(line.options.machine, player::Machine::kCpc);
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
  EXPECT_EQ(line.options.machine, player::Machine::kCpc);
}

TEST(ParseCommandLine, UsageErrors) {
  struct Case {
    std::vector<const char*> args;
    const char* message;  // part of the error text
  };
  const Case cases[] = {
      {{"--bogus", "a.fx"}, "--bogus"},
      {{"a.fx", "-o"}, "--output"},
      {{}, "no input files"},
      {{"--format", "pdf", "a.fx"}, "--format"},
      {{"-o", "x", "a.fx", "b.fx"}, "-o takes one input, 2 were given"},
      {{"-o", "x", "--output-dir", "d", "a.fx"}, "exclude each other"},
      {{"--list", "-o", "x", "a.fx"}, "--list writes no file"},
      {{"-", "-"}, "only once"},
      {{"--output-dir", "d", "-"}, "use -o"},
      {{"--directive", "Db", "a.fx"}, "one case only"},
      {{"--directive", "D B", "a.fx"}, "one case only"},
      {{"--directive", "DM", "--table", "T", "a.fx"}, "16-bit directive"},
      {{"--label-prefix", "9x", "a.fx"}, "not a name"},
      {{"--label-prefix", "", "a.fx"}, "not a name"},
      {{"--table", "T-1", "a.fx"}, "not a name"},
      {{"--table", "EFECTO12", "a.fx"}, "the label of an effect"},
      {{"--format", "bin", "--org", "65536", "a.fx"}, "--org '65536'"},
      {{"--format", "bin", "--org", "$8000", "a.fx"}, "--org '$8000'"},
      {{"--format", "bin", "--org", "0x", "a.fx"}, "--org '0x'"},
      {{"--org", "0", "a.fx"}, "--org applies to --format bin only"},
      {{"--format", "c", "--syntax", "sdas", "a.fx"}, "--syntax applies to --format asm only"},
      {{"--format", "bin", "--eol", "lf", "a.fx"}, "--eol applies to --format asm and c only"},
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
      {{"--player", "--machine", "msx", "--list", "a.fx"}, "does not apply to --list"},
      {{"--player", "--machine", "msx", "--table", "EFECTO_T", "a.fx"}, "the player's labels"},
      {{"--player-only", "--machine", "msx", "a.fx"}, "give no INPUT"},
      {{"--player-only", "--machine", "msx", "--directive", "DM"}, "16-bit directive"},
      {{"--player-only", "--machine", "msx", "--output-dir", "d"}, "-o FILE or standard output"},
      {{"--preview", "p.html"}, "no input files"},
      {{"--preview", "p.html", "a.fx", "b.fx"}, "take one input, 2 were given"},
      {{"--wav", "d", "-o", "x", "a.fx"}, "-o and --output-dir do not apply"},
      {{"--preview", "p.html", "--list", "a.fx"}, "exclude each other"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.action, Action::kUsageError) << c.message;
    EXPECT_NE(line.text.find(c.message), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
  }
}

}  // namespace
}  // namespace fx::cli
