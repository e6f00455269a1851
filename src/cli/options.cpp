/*
 * Turns the arguments into one CommandLine: an action, the options and a text to show.
 * CheckArguments scans the raw words first, CLI11 then writes values through the pointers of the
 * rule table into Options and Values, and Check turns the typed words into enums, addresses and
 * syntax settings while testing how they combine. The rule table is shared by the scan, the parser
 * and CheckRules, so an option's names, choices and modes are stated once. The order matters:
 * AddOptions must fill in the CLI11 handles before CheckRules counts them, and Check must settle
 * the format, syntax and prefix before the checks that read them. The check functions return an
 * empty string when all holds, and the first message found otherwise.
 */
#include "cli/options.hpp"

#include <CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace fx::cli {
namespace {

constexpr const char* kVersion = FX_CLI_VERSION;

constexpr const char* kDescription =
    "Converts effects files (.fx) into Z80 assembler source, C definitions and declarations, "
    "binary data or effects banks (.afb, .afx); reads banks too.";

// The raw string is given to CLI11 as it stands, so its line breaks, indentation and quotes are
// part of the help text. It repeats defaults and rules that the code below applies, so a change to
// a rule may need a change here too.
constexpr const char* kFooter =
    R"(Without -o, each INPUT writes next to itself (or into --output-dir) with
the format's extension: .asm, .c, .h, .bin or .afb. "-" as INPUT reads standard
input and writes standard output unless -o names a file; a device or pipe as
INPUT needs -o or --output-dir. A file is replaced only once every byte of it
is written, never written over in place: where it cannot be replaced (a folder
you may not write, a file mounted on its own) -o - >FILE writes it in place.
An output that is an input, standard output included, is a usage error; a
device or pipe is written straight.
An option that does not apply to what is asked (--org with asm, --hex with
--list) is a usage error.

C: --format h writes the declarations (include guard FX2ASM_PREFIX_H, extern
arrays, with --table the extern table and LABEL_COUNT) for every file that
uses the effects; --format c writes the definitions, to compile once.

Banks: --format afb writes the effects bank that many AY effects players read
(with the names unless --afb-names no); --format afx one file per effect,
named after its label as --wav names its files, into --output-dir or beside
the input, or to -o when the input holds one effect. An INPUT that is a bank
(.afb) or a single effect (.afx), told by its bytes, converts, previews and
plays like an effects file.

Assemblers, as the tests run them: classic source (DB, $2C, LABEL:) in Pasmo,
z80asm, GNU as (z80-*-as) and asm80, and with --label-colon none in crasm;
sdas source (.db, 0x2C, LABEL::) in SDCC's sdasz80 and in GNU as with -sdcc.
z80asm, GNU as, asm80 and crasm refuse --hex hash; Pasmo and z80asm refuse
directives with a dot (.db, .byte); sdasz80 takes only --hex 0x and the
directives .db and .byte; crasm takes no label alone on a line (the player's,
a --table of no effects).
Byte directives and the 16-bit ones paired with them (for --table and the
player): DB DW, DEFB DEFW, BYTE WORD, and the same with a dot (.db .dw).

Player: --player writes a Z80 routine that plays the effects on the sound
chip after the data, in the same syntax, hex form, label prefix and line end;
--player-only writes only the routine (to -o FILE or standard output, from no
INPUT). Both need --machine. Its labels are PREFIX_INIT, PREFIX_START (effect
address in HL), PREFIX_START_PRIORITY (and a priority in A, 0 lowest),
PREFIX_FRAME (once per interrupt), PREFIX_STOP, PREFIX_STOP_A (and so on) and
the byte PREFIX_PLAYING. --channel abc lets effects play on several channels;
--player-ram ADDRESS puts the variables in RAM, so that the routine can run
from ROM. With --no-noise it reads two bytes a frame and never enables noise;
with noise, a noise byte 0 means no noise in that frame. With --format h it
writes the C declarations of the entry points for SDCC and z88dk instead
(PREFIX_START_PRIORITY(effect, priority) a macro over PREFIX_START_PRIORITY_C,
priority in E), to call the sdas routine written with --label-prefix _PREFIX.

Preview: --preview FILE.html writes one self-contained page (the plot of every
effect, its sound played by the page) and --wav DIR one WAV file per effect that
plays, named after its label, instead of converting; one INPUT, the same --noise/--no-noise, and --machine
for the chip's clock (default msx).

Exit status: 0 when every input converted, with or without warnings; 1 when an
input could not be read or converted, an output could not be written, or (with
--strict) an input had a warning; 2 for a usage error, with nothing written.

Example Makefile rules, for any effects file named with letters, digits, '-',
'.' and '_' (the recipe follows ';', so no tab is needed):
  sfx_prefix = SFX$(subst $(sfx_space),,$(addprefix _,$(subst _, ,$(subst -, ,$(subst ., ,$(notdir $*))))))_
  sfx_space := $() $()
  %.h: %.fx ; fx2asm-cli --format h --label-prefix $(sfx_prefix) --table $(sfx_prefix)table -o $@ $<
  %.c: %.fx ; fx2asm-cli --format c --label-prefix $(sfx_prefix) --table $(sfx_prefix)table -o $@ $<
)";

// The text values of the options, as typed.
struct Values {
  // A default written here is what Check sees when the option is not given. An empty default means
  // "not given", which lets Check keep what DefaultSyntax or Options already holds. CheckRules
  // compares only options that were typed with their choices, so a default must itself be a valid
  // word.
  std::string format = "asm";
  std::string syntax = "classic";
  std::string directive;
  std::string hex;
  std::string labelPrefix = "EFECTO";
  std::string labelColon;
  std::string eol = "crlf";
  std::string comments = "cp1252";
  std::string org;
  std::string machine;
  std::string channel;
  std::string playerRam;
  std::string playerBuffer;
  std::string afbNames;
  // These two only give CLI11 a place to write. Check takes the noise setting from the parse order
  // instead, because two separate flags cannot tell which came last.
  bool noise = false;
  bool noNoise = false;
  bool version = false;
};

// What the command line asks for, as a set of which options apply.
enum Mode : unsigned {
  // Each mode is one bit, so a rule can hold a union of modes and a single AND tells whether it
  // covers the one mode that ModeOf returns.
  kModeAsm = 1u << 0,
  kModeC = 1u << 1,
  kModeH = 1u << 2,
  kModeBin = 1u << 3,
  kModeList = 1u << 4,
  kModePreview = 1u << 5,
  kModePlayerOnly = 1u << 6,
  kModeAfb = 1u << 7,
  kModeAfx = 1u << 8,
};
// The unions below build on each other. A new format has to join kFormats, or CheckRules would
// word its messages as if it were a mode without a format.
constexpr unsigned kBanks = kModeAfb | kModeAfx;
constexpr unsigned kFormats = kModeAsm | kModeC | kModeH | kModeBin | kBanks;
constexpr unsigned kWithData = kFormats | kModeList | kModePreview;
// kWithData is every mode that reads an INPUT; --player-only is added here because it reads none.
constexpr unsigned kEveryMode = kWithData | kModePlayerOnly;
constexpr unsigned kSource = kModeAsm | kModePlayerOnly;

// One option: how CLI11 takes it, how messages name it, and where it applies.
struct Rule {
  // The names are separated by commas without blanks, since FindRule compares each piece exactly.
  const char* names;    // CLI11's names: "-o,--output"
  const char* shown;    // the name in messages
  const char* type;     // the value's name in the help; nullptr for a flag
  // One of text and flag is set and the other is null; a null type marks the flag rows. Both point
  // into the caller's Options and Values, which must stay where they are until parsing and
  // checking are done.
  std::string* text;    // where a value goes
  bool* flag;           // where a flag goes
  unsigned modes;       // the modes it applies to
  const char* choices;  // the values it takes, blank-separated; nullptr for any
  const char* help;
  // Null until AddOptions registers the row. The CLI::App owns the option, so the handle is good
  // only while that app lives.
  CLI::Option* option = nullptr;
};

// The option table: every rule about an option lives in its row.
std::vector<Rule> MakeRules(Options& o, Values& v) {
  // The two helpers take the target by reference and store its address, so a row cannot be written
  // with both targets or with neither.
  const auto text = [](const char* names, const char* shown, const char* type, std::string& target,
                       unsigned modes, const char* choices, const char* help) {
    return Rule{names, shown, type, &target, nullptr, modes, choices, help};
  };
  const auto flag = [](const char* names, const char* shown, bool& target, unsigned modes,
                       const char* help) {
    return Rule{names, shown, nullptr, nullptr, &target, modes, nullptr, help};
  };
  // The row order decides which message a user sees when several options are wrong, because
  // CheckRules stops at the first row that fails.
  return {
      text("-o,--output", "-o", "FILE", o.output, kFormats | kModePlayerOnly, nullptr,
           "the output file (one INPUT only); - is standard output"),
      text("--output-dir", "--output-dir", "DIR", o.outputDir, kFormats, nullptr,
           "write each output into DIR"),
      text("--format", "--format", "FORM", v.format, kFormats | kModePlayerOnly,
           "asm c h bin afb afx",
           "asm, c (C definitions), h (C declarations), bin, afb (an effects bank) or afx (one "
           "file per effect; default asm)"),
      text("--afb-names", "--afb-names", "YES/NO", v.afbNames, kModeAfb, "yes no",
           "afb: each effect's name after its data (default yes)"),
      flag("--noise", "--noise", v.noise, kEveryMode, "write every frame's noise byte (default)"),
      flag("--no-noise", "--no-noise", v.noNoise, kEveryMode,
           "leave the noise byte out (the dialog's No); the last of the two counts"),
      text("--syntax", "--syntax", "NAME", v.syntax, kSource, "classic sdas",
           "asm: classic or sdas (default classic)"),
      text("--directive", "--directive", "WORD", v.directive, kSource, nullptr,
           "asm: the byte directive (default DB, sdas .db), one case only"),
      text("--hex", "--hex", "FORM", v.hex, kSource, "dollar hash 0x h",
           "asm: dollar ($2C), hash (#2C), 0x (0x2C) or h (2Ch, 0FFh); default dollar, sdas 0x"),
      text("--label-prefix", "--label-prefix", "PREFIX", v.labelPrefix,
           kEveryMode & ~kModeBin & ~kModeAfb, nullptr,
           "labels are PREFIX0, PREFIX1, ... (default EFECTO)"),
      text("--label-colon", "--label-colon", "HOW", v.labelColon, kSource, "none one",
           "asm, classic: one (LABEL:, default) or none (LABEL alone, as crasm wants)"),
      text("--eol", "--eol", "END", v.eol, kSource | kModeC | kModeH, "crlf lf",
           "asm, c and h: crlf or lf (default crlf)"),
      text("--table", "--table", "LABEL", o.emit.tableLabel, kFormats & ~kBanks, nullptr,
           "a table of every effect's address under LABEL: first in asm and bin, an array "
           "of pointers and LABEL_COUNT in c and h"),
      text("--comments", "--comments", "CODE", v.comments, kModeAsm | kModeC | kModeH,
           "cp1252 utf8 ascii",
           "names in comments: cp1252 (as read, default), utf8 or ascii; in asm a "
           "name's CR and LF are written as blanks in every form"),
      text("--org", "--org", "ADDRESS", v.org, kModeBin, nullptr,
           "bin: the address of the first byte (default 0)"),
      flag("--strict", "--strict", o.strict, kWithData,
           "warnings are errors: nothing is written for the input"),
      flag("-q,--quiet", "--quiet", o.quiet, kWithData,
           "no warnings on standard error (errors still show; --strict still fails)"),
      flag("--keep-going", "--keep-going", o.keepGoing, kWithData,
           "convert a file damaged after its root element as far as it was read"),
      flag("--list", "--list", o.list, kModeList,
           "write no file; print number, label, frames, bytes and name of every effect"),
      flag("--player", "--player", o.player, kModeAsm | kModeH,
           "asm: the player routine after the data, in the same syntax; h: the C "
           "declarations of its entry points after the data's (needs --machine)"),
      flag("--player-only", "--player-only", o.playerOnly, kModePlayerOnly,
           "asm or h: only the player routine or its C declarations, from no INPUT (needs "
           "--machine)"),
      text("--machine", "--machine", "NAME", v.machine,
           kModeAsm | kModeH | kModePlayerOnly | kModePreview, "msx spectrum cpc",
           "msx, spectrum (128K, +2, +3) or cpc: the player's ports, the preview's chip "
           "clock (preview default msx)"),
      text("--channel", "--channel", "SET", v.channel, kModeAsm | kModeH | kModePlayerOnly, nullptr,
           "the player's chip channels: any of a, b and c, such as c, bc or abc (default c)"),
      text("--player-ram", "--player-ram", "ADDRESS", v.playerRam,
           kModeAsm | kModeH | kModePlayerOnly, nullptr,
           "the player's variables at ADDRESS, so that the routine can run from ROM "
           "(default: inside the routine, or _DATA for sdas)"),
      text("--player-buffer", "--player-buffer", "ADDRESS", v.playerBuffer,
           kModeAsm | kModeH | kModePlayerOnly, nullptr,
           "asm and h: the player works on a 14-byte register image at ADDRESS (beside a music "
           "routine's) instead of the chip; PREFIX_SEND sends the image"),
      text("--preview", "--preview", "FILE.html", o.preview, kModePreview, nullptr,
           "write a page with the plot and sound of every effect instead of converting"),
      text("--wav", "--wav", "DIR", o.wavDir, kModePreview, nullptr,
           "write one WAV file per effect that plays into DIR instead of converting"),
  };
}

// A value as messages show it: in quotes, or as QuotedName quotes it.
std::string Value(std::string_view value) {
  // An unchanged length is taken to mean that QuotedName added no quotes of its own, so plain ones
  // go around the text: asm is shown as 'asm'. A result of another length is shown as it came.
  std::string shown = QuotedName(value);
  return shown.size() == value.size() ? "'" + shown + "'" : shown;
}

// Comparing ranges keeps the answer independent of the locale. Bytes above 0x7F, such as those of
// UTF-8 names, are not letters whether char is signed or not.
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A name that every assembler and C take: [A-Za-z_][A-Za-z0-9_]*.
bool IsIdentifier(std::string_view name) {
  // The empty test must come first, since front() of an empty view is undefined.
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
    // Digits, dots and underscores set neither mark, so "DB" and ".db" pass while "Db" sets both
    // and is refused at the end.
    upper = upper || (c >= 'A' && c <= 'Z');
    lower = lower || (c >= 'a' && c <= 'z');
  }
  return !(upper && lower);
}

// An address 0 to 0xFFFF: decimal, 0x hexadecimal, or hexadecimal ending in h.
std::optional<std::uint32_t> ParseAddress(std::string_view text) {
  // The 0x form is tried before the h form, so "0x10h" loses its prefix and then fails on the h.
  // "8000h" gives 32768 and "0x2C" gives 44; a hexadecimal number without either mark is read as
  // decimal and fails at its first letter.
  int base = 10;
  // More than two characters are required, so a bare "0x" stays decimal and is refused at its x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    text.remove_suffix(1);
    base = 16;
  }
  // Six digits are at most 0xFFFFFF, so the sum below cannot overflow 32 bits. The limit still
  // leaves room for leading zeros, as in "00C000h".
  if (text.empty() || text.size() > 6) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    std::uint32_t digit;
    if (IsDigit(c)) {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      // Setting bit 0x20 folds upper case onto lower case: 'C' becomes 'c', which gives 12.
      digit = static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
    } else {
      return std::nullopt;
    }
    // For "2C" in base 16 the value goes from 2 to 2 * 16 + 12 = 44.
    value = value * static_cast<std::uint32_t>(base) + digit;
  }
  if (value > 0xFFFF) return std::nullopt;
  return value;
}

// True when `label` is the prefix followed by digits only: an effect's own label.
bool IsEffectLabel(std::string_view label, std::string_view prefix) {
  // The label must be longer than the prefix. With the prefix EFECTO, "EFECTO12" is an effect's
  // label, while "EFECTO" and "EFECTO_1" are not.
  if (label.size() <= prefix.size() || label.substr(0, prefix.size()) != prefix) return false;
  for (const char c : label.substr(prefix.size())) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// True when `word` is one of the blank-separated `words`.
bool OneOf(std::string_view word, std::string_view words) {
  // Whole words are compared, so "as" does not match "asm". For the last word find returns npos,
  // and substr(0, npos) takes all that is left before the loop ends.
  while (!words.empty()) {
    const std::size_t blank = words.find(' ');
    if (words.substr(0, blank) == word) return true;
    if (blank == std::string_view::npos) break;
    words.remove_prefix(blank + 1);
  }
  return false;
}

// "a, b or c" of blank-separated words.
std::string Alternatives(std::string_view words) {
  std::vector<std::string_view> list;
  while (!words.empty()) {
    const std::size_t blank = words.find(' ');
    list.push_back(words.substr(0, blank));
    if (blank == std::string_view::npos) break;
    words.remove_prefix(blank + 1);
  }
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The last word is joined with "or" and the ones before it with commas: "asm c h" becomes
    // "asm, c or h", and a single word gets no joint.
    if (i > 0) text += i + 1 == list.size() ? " or " : ", ";
    text += list[i];
  }
  return text;
}

// Why a label breaks the output: C, as the formats with C names take it; asm, as the
// Z80 assemblers of the syntax do. Empty when it does not.
std::string LabelFault(std::string_view label, const Options& o) {
  if (o.format == Format::kC || o.format == Format::kH)
    return assembly::CLabelFault(label, o.emit.syntax);
  if (o.format == Format::kAsm) return assembly::AsmLabelFault(label, o.emit.syntax);
  // The binary and bank formats put no restriction on a label here.
  return {};
}

// "--format asm", "--format c and h": the formats a rule applies to.
std::string FormatsOf(unsigned modes) {
  // Bits that are not formats are skipped, so a rule for asm, h and --player-only reads "--format
  // asm and h".
  std::vector<const char*> names;
  if ((modes & kModeAsm) != 0) names.push_back("asm");
  if ((modes & kModeC) != 0) names.push_back("c");
  if ((modes & kModeH) != 0) names.push_back("h");
  if ((modes & kModeBin) != 0) names.push_back("bin");
  if ((modes & kModeAfb) != 0) names.push_back("afb");
  if ((modes & kModeAfx) != 0) names.push_back("afx");
  std::string text = "--format ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// How messages name a mode that is not a format.
const char* ModeName(unsigned mode) {
  // CheckRules calls this only for a mode outside kFormats; formats are worded by FormatsOf, which
  // is why they fall to the empty default.
  switch (mode) {
    case kModeList:
      return "--list";
    case kModePreview:
      return "--preview and --wav";
    case kModePlayerOnly:
      return "--player-only";
    default:
      return "";
  }
}

// The mode the options ask for.
unsigned ModeOf(const Options& o) {
  // The order is a precedence. With --player-only and --list together the mode is --player-only,
  // and CheckRules then reports that --list does not apply to it. The format decides only when
  // none of the others was asked for, so o.format must be set before the call.
  if (o.playerOnly) return kModePlayerOnly;
  if (o.list) return kModeList;
  if (!o.preview.empty() || !o.wavDir.empty()) return kModePreview;
  switch (o.format) {
    case Format::kAsm:
      return kModeAsm;
    case Format::kC:
      return kModeC;
    case Format::kH:
      return kModeH;
    case Format::kBin:
      return kModeBin;
    case Format::kAfb:
      return kModeAfb;
    case Format::kAfx:
      return kModeAfx;
  }
  // Reached only by a value outside the enumerators. Without a default label in the switch, a
  // compiler can warn when a new format has no case.
  return kModeAsm;
}

// True for an argument that reads as an option rather than a value ("-" is a value).
bool LooksLikeOption(std::string_view arg) {
  // "--" counts as an option here, so it is not accepted as the value of the option before it.
  // "-5" does not count, since a digit follows the dash.
  return arg.size() > 1 && arg[0] == '-' && (arg[1] == '-' || IsLetter(arg[1]));
}

// The row of `name` ("--format", "-o"), or none.
const Rule* FindRule(const std::vector<Rule>& rules, std::string_view name) {
  // The result points into the vector, so it is valid only while the vector is unchanged. --help,
  // --version and INPUT have no row and give null.
  for (const Rule& rule : rules) {
    std::string_view names = rule.names;
    while (!names.empty()) {
      const std::size_t comma = names.find(',');
      if (names.substr(0, comma) == name) return &rule;
      if (comma == std::string_view::npos) break;
      names.remove_prefix(comma + 1);
    }
  }
  return nullptr;
}

// True for an argument that starts with a dash other than '-' (an en or em dash, a minus
// sign, as word processors turn "-o" into), followed by more.
bool LooksLikeDashedOption(std::string_view arg) {
  static constexpr std::string_view kDashes[] = {"\xE2\x80\x90", "\xE2\x80\x91", "\xE2\x80\x92",
                                                 "\xE2\x80\x93", "\xE2\x80\x94", "\xE2\x80\x95",
                                                 "\xE2\x88\x92", "\xEF\xB9\xA3", "\xEF\xBC\x8D"};
  for (const std::string_view dash : kDashes) {
    // Asking for more than the dash itself lets a lone dash character pass as a file name.
    if (arg.size() > dash.size() && arg.starts_with(dash)) return true;
  }
  return false;
}

// What CLI11 would take wrongly or word in its own way, found before it parses: a flag
// given a value ("--noise=false", "-q-"), an option whose value is missing, and an option
// typed with another dash (an en dash for the hyphen).
std::string CheckArguments(int argc, const char* const* argv, const std::vector<Rule>& rules) {
  // The scan starts at 1 to skip the program's name. It reads the words much as CLI11 will,
  // stepping over values, and leaves unknown names for ParseCommandLine to report after parsing.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // What follows "--" is input names, whatever they begin with.
    if (arg == "--") break;
    if (LooksLikeDashedOption(arg))
      return "unknown option " + QuotedName(arg) +
             " (options start with '-'; a file of that name is ./" + QuotedName(arg) + ")";
    if (!LooksLikeOption(arg)) continue;
    const std::size_t equals = arg.find('=');
    const bool longName = arg[1] == '-';
    // A long name ends at its equals sign and a short one is two characters, so "--output=a.asm"
    // looks up "--output" and "-oa.asm" looks up "-o". Without an equals sign, substr up to npos
    // keeps the whole word.
    const std::string_view name = longName ? arg.substr(0, equals) : arg.substr(0, 2);
    const Rule* rule = FindRule(rules, name);
    if (rule == nullptr) continue;
    const bool attached = longName ? equals != std::string_view::npos : arg.size() > 2;
    if (rule->type == nullptr) {
      // Short flags may be joined ("-qo FILE"); anything else after one is a value.
      bool joined = !longName;
      // In "-qo" the o names a row, so the word passes as joined flags; in "-q-" the second dash
      // is no letter, so it is refused as a value. A long flag starts with joined false, so
      // "--noise=false" is refused whatever follows.
      for (const char c : arg.substr(std::min<std::size_t>(2, arg.size())))
        joined = joined && IsLetter(c) && FindRule(rules, std::string{'-', c}) != nullptr;
      if (attached && !joined)
        return std::string(rule->shown) + " takes no value (" + QuotedName(arg) +
               " is not understood)";
      continue;
    }
    if (attached) {
      // CLI11 would take the next argument for "--output=".
      if (longName && equals + 1 == arg.size())
        return std::string(rule->shown) + " has an empty value";
      continue;
    }
    // The test for the end of the arguments comes first and guards the read of the next one. "-o
    // -" passes because "-" is a value, while "-o --quiet" is reported as lacking one. A value
    // that looks like an option can still be given attached, as in "--output=-x".
    if (i + 1 >= argc || LooksLikeOption(argv[i + 1]))
      return std::string(rule->shown) + " needs a value (" + rule->type + ")";
    // Steps over the value, so that a file name starting with one of the other dashes is not taken
    // for a mistyped option.
    ++i;
  }
  return {};
}

// The edit distance of two words.
std::size_t Distance(std::string_view a, std::string_view b) {
  // Counts the single-character insertions, deletions and replacements between the words, keeping
  // one row of the table instead of all of it. After pass i, row[j] is the distance from the first
  // i characters of a to the first j of b.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous row's entry to the left, which is overwritten before the next column
    // needs it.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The three candidates are dropping a character of a, inserting one of b, and replacing one,
      // which is free when both are equal. "formt" and "format" come out at 1, for the missing a.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "unknown option --formt (did you mean --format?)".
std::string UnknownOption(std::string_view arg, const CLI::App& app) {
  // The value after an equals sign is cut off, so it neither counts in the distance nor shows in
  // the message. The leading dashes go too, because CLI11 gives its long names without them.
  const std::string_view typed = arg.substr(0, arg.find('='));
  std::string_view bare = typed;
  while (!bare.empty() && bare.front() == '-') bare.remove_prefix(1);
  std::string best;
  // Starting at 3 admits at most two edits, and the test below also wants them to be no more than
  // half the name's length. "formt" is 1 from "format" and 2 * 1 <= 6 holds; "xog" is 2 from
  // "org", but 4 > 3, so that name is not suggested.
  std::size_t bestDistance = 3;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      const std::size_t distance = Distance(bare, name);
      // The strict comparison keeps the first of several names at the same distance.
      if (distance < bestDistance && 2 * distance <= name.size()) {
        bestDistance = distance;
        best = "--" + name;
      }
    }
  }
  std::string text = "unknown option " + QuotedName(typed);
  if (!best.empty()) text += " (did you mean " + best + "?)";
  return text;
}

// What the table alone says of the parsed options: values empty, repeated or not among
// the choices, and options that do not apply to the mode.
std::string CheckRules(const std::vector<Rule>& rules, const Options& o) {
  // An empty INPUT is refused before anything else, since the loops below cover only the rows of
  // the table.
  for (const std::string& input : o.inputs) {
    if (input.empty()) return "an INPUT is an empty name";
  }
  for (const Rule& rule : rules) {
    if (rule.option->count() == 0) continue;
    const std::string shown = rule.shown;
    if (rule.type != nullptr) {
      // results() holds every value typed, while the target string holds just the last one.
      // CheckArguments looks for a missing value and lets an empty argument after an option pass,
      // so that case is caught here.
      for (const std::string& value : rule.option->results()) {
        if (value.empty()) return shown + " has an empty value";
      }
    }
    // Every option, flag or not, is given once.
    if (rule.option->count() > 1)
      return shown + " is given " + std::to_string(rule.option->count()) + " times; give it once";
    // The repeat test has already returned for a second value, so the target holds the only one
    // typed.
    if (rule.type != nullptr && rule.choices != nullptr && !OneOf(*rule.text, rule.choices))
      return shown + " " + Value(*rule.text) + ": " + Alternatives(rule.choices);
  }
  // These pairs are tested before the mode is chosen. ModeOf would pick one of the two, and the
  // loop below would then word the clash as one option not applying to the other.
  if (o.player && o.playerOnly) return "--player and --player-only exclude each other";
  if (o.list && (!o.preview.empty() || !o.wavDir.empty()))
    return "--list and --preview or --wav exclude each other";
  const unsigned mode = ModeOf(o);
  for (const Rule& rule : rules) {
    // The first option that was given and lacks the mode's bit is reported. With asm, --org has
    // only the bin bit, so the message is "--org applies to --format bin only"; with --list it is
    // "--org does not apply to --list".
    if (rule.option->count() == 0 || (rule.modes & mode) != 0) continue;
    const std::string shown = rule.shown;
    if ((mode & kFormats) != 0) return shown + " applies to " + FormatsOf(rule.modes) + " only";
    return shown + " does not apply to " + ModeName(mode);
  }
  return {};
}

// The player's options; an empty text when they hold.
std::string CheckPlayer(const Values& v, const Options& o) {
  // The table lets --channel, --player-ram and --player-buffer through for plain asm and h,
  // because its modes do not tell whether a player was asked for. That is tested here.
  const bool player = o.player || o.playerOnly;
  if (!v.channel.empty() && !player) return "--channel applies to --player and --player-only only";
  if (!v.playerRam.empty() && !player)
    return "--player-ram applies to --player and --player-only only";
  if (!v.playerBuffer.empty() && !player)
    return "--player-buffer applies to --player and --player-only only";
  if (!player) return {};
  const char* name = o.playerOnly ? "--player-only" : "--player";
  // Reads o.machine rather than the typed word, so Check must have converted the name first.
  if (!o.machine) return std::string(name) + " needs --machine msx, spectrum or cpc";
  // The --format row also covers --player-only, so "--player-only --format bin" passes the table
  // and is refused only here.
  if (o.format != Format::kAsm && o.format != Format::kH)
    return std::string(name) + " writes source or a C header: --format asm or h only";
  // The C names of the entry points.
  if (o.format == Format::kH) {
    // The label is built from the syntax, which must already hold the final prefix.
    const std::string init = player::PlayerLabel(o.emit.syntax, "INIT");
    if (std::string fault = LabelFault(init, o); !fault.empty())
      return std::string(name) + ": the C name " + Value(init) + " " + fault;
  }
  // Classic source keeps the routine's frame address in a word directive.
  if (o.emit.syntax.dialect == assembly::Dialect::kClassic && o.emit.syntax.wordDirective.empty())
    return std::string(name) + " needs a 16-bit directive to pair with --directive " +
           Value(v.directive) + " (DB, DEFB, BYTE, .db, .defb or .byte)";
  // The routine's own labels all start with the prefix and "_".
  const std::string own = o.emit.syntax.labelPrefix + "_";
  // With the prefix SFX, "SFX_TABLE" is refused because it starts with "SFX_", even if the routine
  // has no such label. With the prefix "SFX_a_" the player's labels start with "SFX_a__", so
  // "SFX_a_table" passes.
  if (!o.emit.tableLabel.empty() && o.emit.tableLabel.starts_with(own))
    return "--table " + Value(o.emit.tableLabel) + " may clash with the player's labels (" + own +
           "...)";
  if (o.playerOnly && !o.inputs.empty())
    return "--player-only writes the routine alone: give no INPUT";
  return {};
}

// The preview's options; an empty text when they hold.
std::string CheckPreview(const Options& o) {
  const bool previewing = !o.preview.empty() || !o.wavDir.empty();
  if (!previewing) {
    // The --machine row covers asm and h for the player's sake, so a plain conversion with
    // --machine gets past the table and is refused here.
    if (o.machine && !o.player && !o.playerOnly)
      return "--machine applies to --player, --player-only, --preview and --wav only";
    return {};
  }
  // No input at all passes here, and Check reports it later.
  if (o.inputs.size() > 1)
    return "--preview and --wav take one input, " + std::to_string(o.inputs.size()) + " were given";
  return {};
}

// The checks that span several options; an empty text when all hold.
std::string Check(const Values& v, Options& o, const CLI::App& app,
                  const std::vector<Rule>& rules) {
  using assembly::Dialect;
  // A word that is none of the names becomes asm for the moment; CheckRules then refuses it by its
  // choices before it asks for the mode.
  o.format = v.format == "c"     ? Format::kC
             : v.format == "h"   ? Format::kH
             : v.format == "bin" ? Format::kBin
             : v.format == "afb" ? Format::kAfb
             : v.format == "afx" ? Format::kAfx
                                 : Format::kAsm;
  // This runs after the format is set, because ModeOf reads it, and before the conversions below,
  // whose last branches rely on the word being one of the choices.
  if (std::string error = CheckRules(rules, o); !error.empty()) return error;

  assembly::Syntax& syntax = o.emit.syntax;
  // Replaces the whole syntax with the dialect's defaults, so it must come before the single
  // settings; done later, it would undo them.
  syntax = assembly::DefaultSyntax(v.syntax == "sdas" ? Dialect::kSdas : Dialect::kClassic);
  if (!v.labelColon.empty()) {
    if (syntax.dialect == Dialect::kSdas)
      return "--label-colon applies to --syntax classic only (sdas labels end in '::')";
    syntax.labelColon = v.labelColon == "one";
  }
  if (!v.directive.empty()) {
    if (!IsDirective(v.directive))
      return "--directive " + Value(v.directive) +
             ": a word of letters, digits, '.' and '_' in one case only";
    syntax.byteDirective = v.directive;
    // The result is empty when no 16-bit directive is known for the word. That is accepted unless
    // a table or a classic player needs one: the table is tested here and the player in
    // CheckPlayer.
    syntax.wordDirective = assembly::WordDirectiveFor(v.directive);
    if (syntax.wordDirective.empty() && !o.emit.tableLabel.empty())
      return "--table needs a 16-bit directive to pair with --directive " + Value(v.directive) +
             " (DB, DEFB, BYTE, .db, .defb or .byte)";
  }
  if (!v.hex.empty()) {
    using assembly::HexStyle;
    syntax.hex = v.hex == "dollar" ? HexStyle::kDollar
                 : v.hex == "hash" ? HexStyle::kHash
                 : v.hex == "0x"   ? HexStyle::kZeroX
                                   : HexStyle::kSuffixH;
  }
  if (!IsIdentifier(v.labelPrefix))
    return "--label-prefix " + Value(v.labelPrefix) + ": not a name (letters, digits and '_')";
  // LabelFault and PlayerLabel read the prefix from the syntax, so it is stored before either is
  // called.
  syntax.labelPrefix = v.labelPrefix;
  if (o.format == Format::kC || o.format == Format::kH) {
    // Every effect's array is the prefix and digits.
    if (std::string fault = LabelFault(v.labelPrefix + "0", o); !fault.empty())
      return "--label-prefix " + Value(v.labelPrefix) + " " + fault;
  }
  syntax.lineEnd = v.eol == "lf" ? assembly::LineEnd::kLf : assembly::LineEnd::kCrLf;
  o.emit.comments = v.comments == "utf8"    ? assembly::CommentText::kUtf8
                    : v.comments == "ascii" ? assembly::CommentText::kAscii
                                            : assembly::CommentText::kCp1252;
  o.emit.nameLineEnds = false;  // a name's line end would end its comment's line
  // The last of --noise and --no-noise counts.
  for (const CLI::Option* option : app.parse_order()) {
    // parse_order() lists the options as they were typed, so a later assignment wins: "--noise
    // --no-noise" ends with false. With neither given, the value that Options started with stays.
    if (option->get_name() == "--noise") o.emit.noise = true;
    if (option->get_name() == "--no-noise") o.emit.noise = false;
  }

  if (!o.emit.tableLabel.empty()) {
    const std::string& table = o.emit.tableLabel;
    if (!IsIdentifier(table))
      return "--table " + Value(table) + ": not a name (letters, digits and '_')";
    // The number is not compared with the effects in the input, which has not been read yet: with
    // the default prefix "EFECTO3" is refused even for a file with one effect.
    if (IsEffectLabel(table, syntax.labelPrefix))
      return "--table " + Value(table) + " is the label of an effect";
    if (std::string fault = LabelFault(table, o); !fault.empty())
      return "--table " + Value(table) + " " + fault;
  }
  if (!v.org.empty()) {
    const auto origin = ParseAddress(v.org);
    if (!origin)
      return "--org " + Value(v.org) + ": an address from 0 to 65535 (1234, 0x8000, 8000h)";
    o.emit.origin = *origin;
  }

  if (!v.machine.empty()) o.machine = model::ParseMachine(v.machine);
  // The channels must be settled before --player-ram and --player-buffer, because the size of the
  // player's variables depends on them.
  if (!v.channel.empty()) {
    const auto channels = player::ParseChannels(v.channel);
    if (!channels)
      return "--channel " + Value(v.channel) + ": one to three of a, b and c (c, ab, abc)";
    o.channels = *channels;
  }
  if (!v.playerRam.empty()) {
    const auto ram = ParseAddress(v.playerRam);
    const int bytes = player::PlayerRamBytes(o.channels);
    // The variables must end within the 64 KB address space. If they took 20 bytes, 65516 would be
    // the highest start, with the last byte at 65535. The empty result is tested first, so that it
    // is not dereferenced.
    if (!ram || *ram + static_cast<std::uint32_t>(bytes) > 0x10000u)
      return "--player-ram " + Value(v.playerRam) + ": an address from 0 to " +
             std::to_string(0x10000 - bytes) + " for the player's " + std::to_string(bytes) +
             " bytes (49152, 0xC000, C000h)";
    o.playerRam = static_cast<std::uint16_t>(*ram);
  }
  if (!v.playerBuffer.empty()) {
    const auto buffer = ParseAddress(v.playerBuffer);
    // 65536 - 14 = 65522, which puts the image's last byte at 65535.
    if (!buffer || *buffer > 0x10000u - 14)
      return "--player-buffer " + Value(v.playerBuffer) +
             ": an address from 0 to 65522 for the 14-byte register image";
    // The 0 is only a filler; the condition below tests that --player-ram was given before the
    // number counts.
    const std::uint32_t ram = o.playerRam.value_or(0);
    // Two ranges overlap when each starts before the other ends. With the variables at 0xC000, an
    // image at 0xBFF2 ends exactly at 0xC000 and passes, while one at 0xBFF3 would share a byte
    // and is refused.
    if (o.playerRam &&
        *buffer < ram + static_cast<std::uint32_t>(player::PlayerRamBytes(o.channels)) &&
        ram < *buffer + 14)
      return "--player-buffer " + Value(v.playerBuffer) +
             ": the register image would overlap the player's variables at --player-ram";
    o.playerBuffer = static_cast<std::uint16_t>(*buffer);
  }
  // Both checks read the machine, the prefix, the table label and the directives in their final
  // form, so they come after all the conversions.
  if (std::string error = CheckPlayer(v, o); !error.empty()) return error;
  if (std::string error = CheckPreview(o); !error.empty()) return error;
  // The routine alone has no INPUT, so the rules about inputs below must not be applied to it.
  if (o.playerOnly) return {};
  // Anything but "no" keeps the names, including the empty text of an option that was not given.
  o.bankNames = v.afbNames != "no";

  if (o.inputs.empty()) return "no input files";
  // Every input's .afx files are named after the labels, which would clash.
  if (o.format == Format::kAfx && o.inputs.size() > 1)
    return "--format afx takes one input, " + std::to_string(o.inputs.size()) + " were given";
  if (!o.output.empty() && !o.outputDir.empty()) return "-o and --output-dir exclude each other";
  if (!o.output.empty() && o.inputs.size() > 1)
    return "-o takes one input, " + std::to_string(o.inputs.size()) +
           " were given (use --output-dir)";
  std::size_t fromStandardInput = 0;
  // Inputs given after "--" are in the list by now, so a "-" among them counts as well.
  for (const std::string& input : o.inputs) fromStandardInput += input == "-" ? 1u : 0u;
  if (fromStandardInput > 1) return "standard input ('-') can be read only once";
  if (fromStandardInput > 0 && !o.outputDir.empty())
    return "standard input has no name to write under --output-dir: use -o";
  return {};
}

// Gives CLI11 the option table.
void AddOptions(CLI::App& app, Options& o, std::vector<Rule>& rules) {
  // CLI11 keeps references to the input list and to each row's target and writes them during
  // parse, so these objects must outlive the parsing.
  app.add_option("INPUT", o.inputs, "effects files (.fx); - reads standard input");
  for (Rule& rule : rules) {
    if (rule.type == nullptr) {
      rule.option = app.add_flag(rule.names, *rule.flag, rule.help);
    } else {
      // Repeats are counted and refused by the table's checks, in our words.
      rule.option = app.add_option(rule.names, *rule.text, rule.help)
                        ->type_name(rule.type)
                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
  }
}

}  // namespace

// The action changes only for help, version or a command line that passed every check. On the
// other returns the text is the error message and the action keeps its initial value.
CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  // Declared outside the try block and before the app, because the app and the rules hold pointers
  // into it.
  Values values;
  try {
    CLI::App app(kDescription, kProgram);
    app.set_help_flag("-h,--help", "print this help and exit");
    CLI::Option* version = app.add_flag("--version", values.version, "print the version and exit");
    // Arguments CLI11 does not know are collected instead of raising its own error, so that they
    // can be worded below, with a suggestion where a name is close.
    app.allow_extras();
    std::vector<Rule> rules = MakeRules(result.options, values);
    AddOptions(app, result.options, rules);
    app.footer(kFooter);
    // The scan comes before parsing, so its errors win even over --help on the same command line.
    result.text = CheckArguments(argc, argv, rules);
    if (!result.text.empty()) return result;
    try {
      // The help request is an exception derived from CLI::Error. It has to be caught here, or the
      // outer handler would treat it as an error and store its message in place of the help text.
      app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
      result.action = Action::kHelp;
      result.text = app.help();
      return result;
    }
    // CLI11 leaves unknown options, and with them what follows "--", for us.
    bool dashes = false;
    // The extras keep their order. Before "--" the first of them ends the parse with a message;
    // after it each becomes an input, so "-- -x.fx" converts a file named "-x.fx", and a second
    // "--" is itself an input name.
    for (const std::string& extra : app.remaining()) {
      if (dashes) {
        result.options.inputs.push_back(extra);
      } else if (extra == "--") {
        dashes = true;
      } else if (LooksLikeOption(extra)) {
        result.text = UnknownOption(extra, app);
        return result;
      } else {
        result.text = Value(extra) + " is not understood";
        return result;
      }
    }
    // --version is not in the rule table, so CheckRules would not notice that it was repeated.
    if (version->count() > 1) {
      result.text =
          "--version is given " + std::to_string(version->count()) + " times; give it once";
      return result;
    }
    // Answered before Check, so that --version works without an INPUT and despite options that
    // would not fit together.
    if (values.version) {
      result.action = Action::kVersion;
      result.text = std::string(kProgram) + " " + kVersion + "\n";
      return result;
    }
    // An empty text is the only sign of success, so any message added to Check also stops the
    // conversion.
    result.text = Check(values, result.options, app, rules);
    if (result.text.empty()) result.action = Action::kConvert;
  } catch (const CLI::Error& error) {
    // Covers what CLI11 still refuses by itself, such as the missing value of an option joined
    // behind a flag ("-qo" as the last argument), which CheckArguments lets through.
    result.text = error.what();
  } catch (const std::exception& error) {
    result.text = error.what();
  }
  return result;
}

}  // namespace fx::cli
