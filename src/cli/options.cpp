#include "cli/options.hpp"

#include <CLI.hpp>

#include <cstdint>
#include <optional>

namespace fx::cli {
namespace {

constexpr const char* kVersion = FX_CLI_VERSION;

constexpr const char* kDescription =
    "Converts effects files (.fx) into Z80 assembler source, a C header or binary data.";

constexpr const char* kFooter =
    R"(Without -o, each INPUT writes next to itself (or into --output-dir) with
the format's extension: .asm, .h or .bin. "-" as INPUT reads standard input
and writes standard output unless -o names a file. A file is replaced only
once every byte of it is written; a device or pipe is written straight.

Assemblers: classic source (DB, $2C, LABEL:) assembles in Pasmo, z80asm,
GNU as (z80-*-as), sjasmplus, z88dk, rasm, zasm, vasm, Glass and tniASM;
sdas source (.db, 0x2C, LABEL::) in SDCC's sdasz80 and WLA-DX.
Refused combinations: z80asm and GNU as refuse --hex hash; Pasmo and z80asm
refuse directives with a dot (.db, .byte); GNU as refuses sdas labels (::);
sdasz80 takes only --hex 0x and the directives .db and .byte.

Player: --player writes a Z80 routine that plays the effects on the sound
chip after the data, in the same syntax, hex form, label prefix and line end;
--player-only writes only the routine (to -o FILE or standard output, from no
INPUT). Both need --machine. Its labels are PREFIX_INIT, PREFIX_START (effect
address in HL), PREFIX_START_PRIORITY (and a priority in A, 0 lowest),
PREFIX_FRAME (once per interrupt), PREFIX_STOP, PREFIX_STOP_A (and so on) and
the byte PREFIX_PLAYING. --channel abc lets effects play on several channels;
--player-ram ADDRESS puts the variables in RAM, so that the routine can run
from ROM. With --no-noise it reads two bytes a frame and never enables noise;
with noise, a noise byte 0 means no noise in that frame.

Preview: --preview FILE.html writes one self-contained page (plots and sounds
of every effect) and --wav DIR one WAV file per effect, named after its label,
instead of converting; one INPUT, the same --noise/--no-noise, and --machine
for the chip's clock (default msx).

Exit status: 0 when every input converted cleanly, 1 when an input could not
be read or converted or an output could not be written, 2 for a usage error.

Example Makefile rule:
  sfx.h: sfx.fx
  	fx2asm-cli --format c --label-prefix SFX --table SFX_TABLE -o $@ $<
)";

// The text values of the options, as typed.
struct Values {
  std::string format = "asm";
  std::string syntax = "classic";
  std::string directive;
  std::string hex;
  std::string labelPrefix = "EFECTO";
  std::string eol = "crlf";
  std::string comments = "cp1252";
  std::string org;
  std::string machine;
  std::string channel;
  std::string playerRam;
  bool noise = false;
  bool noNoise = false;
};

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A name that every assembler and C take: [A-Za-z_][A-Za-z0-9_]*.
bool IsIdentifier(std::string_view name) {
  if (name.empty() || IsDigit(name.front())) return false;
  for (const char c : name) {
    if (!IsLetter(c) && !IsDigit(c) && c != '_') return false;
  }
  return true;
}

// A directive word: a letter or dot first, then letters, digits, dots and "_", its
// letters all of one case.
bool IsDirective(std::string_view word) {
  if (word.empty() || !(IsLetter(word.front()) || word.front() == '.')) return false;
  bool upper = false;
  bool lower = false;
  for (const char c : word) {
    if (!IsLetter(c) && !IsDigit(c) && c != '.' && c != '_') return false;
    upper = upper || (c >= 'A' && c <= 'Z');
    lower = lower || (c >= 'a' && c <= 'z');
  }
  return !(upper && lower);
}

// An address 0 to 0xFFFF: decimal, 0x hexadecimal, or hexadecimal ending in h.
std::optional<std::uint32_t> ParseAddress(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    text.remove_suffix(1);
    base = 16;
  }
  if (text.empty() || text.size() > 6) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    std::uint32_t digit;
    if (IsDigit(c)) {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint32_t>(base) + digit;
  }
  if (value > 0xFFFF) return std::nullopt;
  return value;
}

// True when `label` is the prefix followed by digits only: an effect's own label.
bool IsEffectLabel(std::string_view label, std::string_view prefix) {
  if (label.size() <= prefix.size() || label.substr(0, prefix.size()) != prefix) return false;
  for (const char c : label.substr(prefix.size())) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// The player's options; an empty text when they hold.
std::string CheckPlayer(const Values& v, const Options& o) {
  const bool player = o.player || o.playerOnly;
  if (o.player && o.playerOnly) return "--player and --player-only exclude each other";
  if (!v.channel.empty() && !player) return "--channel applies to --player and --player-only only";
  if (!v.playerRam.empty() && !player)
    return "--player-ram applies to --player and --player-only only";
  if (!player) return {};
  const char* name = o.playerOnly ? "--player-only" : "--player";
  if (!o.machine) return std::string(name) + " needs --machine msx, spectrum or cpc";
  if (o.format != Format::kAsm) return std::string(name) + " writes source: --format asm only";
  if (o.list || !o.preview.empty() || !o.wavDir.empty())
    return std::string(name) + " does not apply to --list, --preview or --wav";
  // Classic source keeps the routine's frame address in a word directive.
  if (o.emit.syntax.dialect == assembly::Dialect::kClassic && o.emit.syntax.wordDirective.empty())
    return std::string(name) + " needs a 16-bit directive to pair with --directive '" +
           v.directive + "' (one ending in b or byte, such as DEFB or .byte)";
  // The routine's own labels all start with the prefix and "_".
  const std::string own = o.emit.syntax.labelPrefix + "_";
  if (!o.emit.tableLabel.empty() && o.emit.tableLabel.starts_with(own))
    return "--table '" + o.emit.tableLabel + "' may clash with the player's labels (" + own +
           "...)";
  if (o.playerOnly) {
    if (!o.inputs.empty()) return "--player-only writes the routine alone: give no INPUT";
    if (!o.outputDir.empty()) return "--player-only writes to -o FILE or standard output";
    if (!o.emit.tableLabel.empty()) return "--table does not apply to --player-only";
  }
  return {};
}

// The preview's options; an empty text when they hold.
std::string CheckPreview(const Options& o) {
  const bool previewing = !o.preview.empty() || !o.wavDir.empty();
  if (!previewing) {
    if (o.machine && !o.player && !o.playerOnly)
      return "--machine applies to --player, --player-only, --preview and --wav only";
    return {};
  }
  if (o.list) return "--list and --preview or --wav exclude each other";
  if (!o.output.empty() || !o.outputDir.empty())
    return "--preview and --wav write no conversion: -o and --output-dir do not apply";
  if (o.inputs.size() > 1)
    return "--preview and --wav take one input, " + std::to_string(o.inputs.size()) + " were given";
  return {};
}

// An option that only some formats use.
struct Scope {
  const CLI::Option* option;
  bool asmSource;
  bool cHeader;
  bool binary;
  const char* formats;
};

// The checks that span several options; an empty text when all hold.
std::string Check(const Values& v, Options& o, const CLI::App& app) {
  using assembly::Dialect;
  o.format = v.format == "c" ? Format::kC : v.format == "bin" ? Format::kBin : Format::kAsm;

  const Scope scopes[] = {
      {app.get_option("--syntax"), true, false, false, "asm"},
      {app.get_option("--directive"), true, false, false, "asm"},
      {app.get_option("--hex"), true, false, false, "asm"},
      {app.get_option("--eol"), true, true, false, "asm and c"},
      {app.get_option("--comments"), true, true, false, "asm and c"},
      {app.get_option("--org"), false, false, true, "bin"},
  };
  const bool previewing = !o.preview.empty() || !o.wavDir.empty();
  if (!o.list && !previewing) {
    for (const Scope& scope : scopes) {
      const bool applies = o.format == Format::kAsm ? scope.asmSource
                           : o.format == Format::kC ? scope.cHeader
                                                    : scope.binary;
      if (scope.option->count() > 0 && !applies)
        return scope.option->get_name() + " applies to --format " + scope.formats + " only";
    }
  }

  assembly::Syntax& syntax = o.emit.syntax;
  syntax = assembly::DefaultSyntax(v.syntax == "sdas" ? Dialect::kSdas : Dialect::kClassic);
  if (!v.directive.empty()) {
    if (!IsDirective(v.directive))
      return "--directive '" + v.directive +
             "': a word of letters, digits, '.' and '_' in one case only";
    syntax.byteDirective = v.directive;
    syntax.wordDirective = assembly::WordDirectiveFor(v.directive);
    if (syntax.wordDirective.empty() && !o.emit.tableLabel.empty())
      return "--table needs a 16-bit directive to pair with --directive '" + v.directive +
             "' (one ending in b or byte, such as DEFB or .byte)";
  }
  if (!v.hex.empty()) {
    using assembly::HexStyle;
    syntax.hex = v.hex == "dollar" ? HexStyle::kDollar
                 : v.hex == "hash" ? HexStyle::kHash
                 : v.hex == "0x"   ? HexStyle::kZeroX
                                   : HexStyle::kSuffixH;
  }
  if (!IsIdentifier(v.labelPrefix))
    return "--label-prefix '" + v.labelPrefix + "': not a name (letters, digits and '_')";
  syntax.labelPrefix = v.labelPrefix;
  syntax.lineEnd = v.eol == "lf" ? assembly::LineEnd::kLf : assembly::LineEnd::kCrLf;
  o.emit.comments = v.comments == "utf8"    ? assembly::CommentText::kUtf8
                    : v.comments == "ascii" ? assembly::CommentText::kAscii
                                            : assembly::CommentText::kCp1252;
  // The last of --noise and --no-noise counts.
  for (const CLI::Option* option : app.parse_order()) {
    if (option->get_name() == "--noise") o.emit.noise = true;
    if (option->get_name() == "--no-noise") o.emit.noise = false;
  }

  if (!o.emit.tableLabel.empty()) {
    if (!IsIdentifier(o.emit.tableLabel))
      return "--table '" + o.emit.tableLabel + "': not a name (letters, digits and '_')";
    if (IsEffectLabel(o.emit.tableLabel, syntax.labelPrefix))
      return "--table '" + o.emit.tableLabel + "' is the label of an effect";
  }
  if (!v.org.empty()) {
    const auto origin = ParseAddress(v.org);
    if (!origin) return "--org '" + v.org + "': an address from 0 to 65535 (1234, 0x8000, 8000h)";
    o.emit.origin = *origin;
  }

  if (!v.machine.empty()) o.machine = player::ParseMachine(v.machine);
  if (!v.channel.empty()) {
    const auto channels = player::ParseChannels(v.channel);
    if (!channels) return "--channel '" + v.channel + "': one to three of a, b and c (c, ab, abc)";
    o.channels = *channels;
  }
  if (!v.playerRam.empty()) {
    const auto ram = ParseAddress(v.playerRam);
    const int bytes = player::PlayerRamBytes(o.channels);
    if (!ram || *ram + static_cast<std::uint32_t>(bytes) > 0x10000u)
      return "--player-ram '" + v.playerRam + "': an address from 0 to " +
             std::to_string(0x10000 - bytes) + " for the player's " + std::to_string(bytes) +
             " bytes (49152, 0xC000, C000h)";
    o.playerRam = static_cast<std::uint16_t>(*ram);
  }
  if (std::string error = CheckPlayer(v, o); !error.empty()) return error;
  if (std::string error = CheckPreview(o); !error.empty()) return error;
  if (o.playerOnly) return {};

  if (o.inputs.empty()) return "no input files";
  if (!o.output.empty() && !o.outputDir.empty()) return "-o and --output-dir exclude each other";
  if (o.list && (!o.output.empty() || !o.outputDir.empty()))
    return "--list writes no file: -o and --output-dir do not apply";
  if (!o.output.empty() && o.inputs.size() > 1)
    return "-o takes one input, " + std::to_string(o.inputs.size()) +
           " were given (use --output-dir)";
  std::size_t fromStandardInput = 0;
  for (const std::string& input : o.inputs) fromStandardInput += input == "-" ? 1u : 0u;
  if (fromStandardInput > 1) return "standard input ('-') can be read only once";
  if (fromStandardInput > 0 && !o.outputDir.empty())
    return "standard input has no name to write under --output-dir: use -o";
  return {};
}

// The option table.
void AddOptions(CLI::App& app, Options& o, Values& v) {
  app.add_option("INPUT", o.inputs, "effects files (.fx); - reads standard input");
  app.add_option("-o,--output", o.output, "the output file (one INPUT only); - is standard output")
      ->type_name("FILE");
  app.add_option("--output-dir", o.outputDir, "write each output into DIR")->type_name("DIR");
  app.add_option("--format", v.format, "asm, c or bin (default asm)")
      ->check(CLI::IsMember({"asm", "c", "bin"}))
      ->type_name("FORM");
  app.add_flag("--noise", v.noise, "write every frame's noise byte (default)");
  app.add_flag("--no-noise", v.noNoise,
               "leave the noise byte out (the dialog's No); the last of the two counts");
  app.add_option("--syntax", v.syntax, "asm: classic or sdas (default classic)")
      ->check(CLI::IsMember({"classic", "sdas"}))
      ->type_name("NAME");
  app.add_option("--directive", v.directive,
                 "asm: the byte directive (default DB, sdas .db), one case only")
      ->type_name("WORD");
  app.add_option("--hex", v.hex,
                 "asm: dollar ($2C), hash (#2C), 0x (0x2C) or h (2Ch, 0FFh); "
                 "default dollar, sdas 0x")
      ->check(CLI::IsMember({"dollar", "hash", "0x", "h"}))
      ->type_name("FORM");
  app.add_option("--label-prefix", v.labelPrefix,
                 "labels are PREFIX0, PREFIX1, ... (default EFECTO)")
      ->type_name("PREFIX");
  app.add_option("--eol", v.eol, "asm and c: crlf or lf (default crlf)")
      ->check(CLI::IsMember({"crlf", "lf"}))
      ->type_name("END");
  app.add_option("--table", o.emit.tableLabel,
                 "a table of every effect's address under LABEL: first in asm and bin, "
                 "an array of pointers and LABEL_COUNT in c")
      ->type_name("LABEL");
  app.add_option("--comments", v.comments,
                 "names in comments: cp1252 (as read, default), utf8 or ascii")
      ->check(CLI::IsMember({"cp1252", "utf8", "ascii"}))
      ->type_name("CODE");
  app.add_option("--org", v.org, "bin: the address of the first byte, for --table (default 0)")
      ->type_name("ADDRESS");
  app.add_flag("--strict", o.strict, "warnings are errors: nothing is written for the input");
  app.add_flag("--keep-going", o.keepGoing,
               "convert a file damaged after its root element as far as it was read");
  app.add_flag("--list", o.list,
               "write no file; print number, label, frames, bytes and name of every effect");
  app.add_flag("--player", o.player,
               "asm: the player routine after the data, in the same syntax (needs --machine)");
  app.add_flag("--player-only", o.playerOnly,
               "asm: only the player routine, from no INPUT (needs --machine)");
  app.add_option("--machine", v.machine,
                 "msx, spectrum (128K, +2, +3) or cpc: the player's ports, the preview's "
                 "chip clock (preview default msx)")
      ->check(CLI::IsMember({"msx", "spectrum", "cpc"}))
      ->type_name("NAME");
  app.add_option("--channel", v.channel,
                 "the player's chip channels: any of a, b and c, such as c, bc or abc (default c)")
      ->type_name("SET");
  app.add_option("--player-ram", v.playerRam,
                 "the player's variables at ADDRESS, so that the routine can run from ROM "
                 "(default: inside the routine, or _DATA for sdas)")
      ->type_name("ADDRESS");
  app.add_option("--preview", o.preview,
                 "write a page with the plot and sound of every effect instead of converting")
      ->type_name("FILE.html");
  app.add_option("--wav", o.wavDir, "write one WAV file per effect into DIR instead of converting")
      ->type_name("DIR");
}

}  // namespace

const char* FormatExtension(Format format) {
  switch (format) {
    case Format::kAsm:
      return ".asm";
    case Format::kC:
      return ".h";
    case Format::kBin:
      return ".bin";
  }
  return "";
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  Values values;
  try {
    CLI::App app(kDescription, kProgram);
    app.set_help_flag("-h,--help", "print this help and exit");
    bool versionAsked = false;
    app.add_flag("--version", versionAsked, "print the version and exit");
    AddOptions(app, result.options, values);
    app.footer(kFooter);
    try {
      app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
      result.action = Action::kHelp;
      result.text = app.help();
      return result;
    }
    if (versionAsked) {
      result.action = Action::kVersion;
      result.text = std::string(kProgram) + " " + kVersion + "\n";
      return result;
    }
    result.text = Check(values, result.options, app);
    if (result.text.empty()) result.action = Action::kConvert;
  } catch (const CLI::Error& error) {
    result.text = error.what();
  } catch (const std::exception& error) {
    result.text = error.what();
  }
  return result;
}

}  // namespace fx::cli
