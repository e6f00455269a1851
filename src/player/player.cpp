#include "player/player.hpp"

#include <array>
#include <map>

namespace fx::player {
namespace {

using assembly::Dialect;
using assembly::Syntax;

// The routine, for every machine and syntax. A line starting with "N|" is kept only
// for frames with a noise byte, "C|" only for the classic dialect, "S|" only for sdas.
// {WRITE r} stands for the machine's lines that write A to chip register r, {READ r}
// for those that read register r into A; both may change BC and E and keep D and HL,
// once the machine's {SETUP} lines have run in the same call. The other {...} are
// filled per syntax and channel (see Expander).
//
// The frame call keeps the mixer's other bits (other channels, the MSX's port
// directions) by reading register 7 back from the chip, and writes it back only when
// its own two bits differ. The end mark is tested before anything is written, so a
// frame whose tone low byte is $FF ends the effect.
constexpr std::string_view kTemplate =
    R"(; Sound effect player: {MACHINE}, AY-3-8910 channel {CHANNEL}, {FRAME_BYTES}.
; Call {P}INIT once first, {P}START with an effect's address in HL, and {P}FRAME
; once per video frame, from the frame interrupt; {P}STOP ends an effect early.
; {P}PLAYING is nonzero while an effect plays. Each call may change AF, BC, DE and HL.
; A frame is: tone bits 0-7; volume (bits 0-3) and tone bits 8-11 (bits 4-7){NOISE_NOTE}.
; A frame whose first byte is {H FF} ends the effect and silences the channel.
S|	.area _CODE
{DEF INIT}
{DEF STOP}
	{SETUP}
	xor a
	ld ({P}PLAYING),a
	{WRITE VOLUME}
	ret
{DEF FRAME}
	ld a,({P}PLAYING)
	or a
	ret z
	{SETUP}
	ld hl,({P}POINTER)
	ld a,(hl)
	cp {#}{H FF}
	jr z,{P}STOP
	{WRITE TONE_LO}
	inc hl
	ld d,(hl)
	inc hl
	ld a,d
	rrca
	rrca
	rrca
	rrca
	and {#}{H 0F}
	{WRITE TONE_HI}
	ld a,d
	and {#}{H 0F}
	{WRITE VOLUME}
	ld d,{#}{NOISE_OFF}
N|	ld a,(hl)
N|	inc hl
N|	and {#}{H 1F}
N|	jr z,{LOC MIXER}
N|	{WRITE 6}
N|	ld d,{#}0
N|{LOC MIXER}:
	ld ({P}POINTER),hl
	{READ 7}
	ld l,a
	and {#}{MIX_KEEP}
	or d
	cp l
	ret z
	{WRITE 7}
	ret
{DEF START}
	ld ({P}POINTER),hl
	ld a,{#}1
	ld ({P}PLAYING),a
	ret
S|	.area _DATA
C|{DEF PLAYING}	{DB} 0
C|{P}POINTER:	{DW} 0
S|{DEF PLAYING}	.ds 1
S|{P}POINTER:	.ds 2
)";

// Each machine's lines: those that its register lines need first in a call; those that
// select register {R}, keeping A on the Spectrum and E elsewhere; and the register-write
// and register-read lines, which start from {SELECT}.
struct MachinePorts {
  std::string_view name;
  std::string_view setup;
  std::string_view select;
  std::string_view write;
  std::string_view read;
};

// MSX: select on 0xA0, write on 0xA1, read the selected register on 0xA2.
constexpr MachinePorts kMsx = {.name = "MSX (ports {H A0}, {H A1}, {H A2})",
                               .setup = "",
                               .select = R"(	ld a,{#}{R}
	out ({H A0}),a
)",
                               .write = R"(	ld e,a
	{SELECT}
	ld a,e
	out ({H A1}),a
)",
                               .read = R"(	{SELECT}
	in a,({H A2})
)"};

// Spectrum 128: select and read on 0xFFFD, write on 0xBFFD; C stays 0xFD.
constexpr MachinePorts kSpectrum = {.name = "ZX Spectrum 128K/+2/+3 (ports {H FFFD}, {H BFFD})",
                                    .setup = "\tld c,{#}{H FD}\n",
                                    .select = R"(	ld e,{#}{R}
	ld b,{#}{H FF}
	out (c),e
)",
                                    .write = R"(	{SELECT}
	ld b,{#}{H BF}
	out (c),a
)",
                                    .read = R"(	{SELECT}
	in a,(c)
)"};

// CPC: port C's top bits drive the chip: 0xC0 selects the register on port A, 0x80
// writes port A into it, 0x40 puts it on port A, 0 leaves the bus alone. Port A must
// be made an input (control 0x92) to read and an output again (0x82) afterwards; the
// chip is idle whenever port A changes or turns. The CPC ignores the low byte of the
// port, so "out (c),c" with BC = 0xF6C0 sends 0xC0 to port C. Selecting leaves A 0.
constexpr MachinePorts kCpc = {
    .name = "Amstrad CPC (PSG through the PPI, ports {H F4}xx, {H F6}xx, {H F7}xx)",
    .setup = "",
    .select = R"(	ld bc,{#}{F4R}
	out (c),c
	ld bc,{#}{H F6C0}
	out (c),c
	xor a
	out (c),a
)",
    .write = R"(	ld e,a
	{SELECT}
	ld b,{#}{H F4}
	out (c),e
	ld bc,{#}{H F680}
	out (c),c
	out (c),a
)",
    .read = R"(	{SELECT}
	ld bc,{#}{H F792}
	out (c),c
	ld bc,{#}{H F640}
	out (c),c
	ld b,{#}{H F4}
	in a,(c)
	ld bc,{#}{H F600}
	out (c),c
	ld bc,{#}{H F782}
	out (c),c
)"};

const MachinePorts& PortsOf(Machine machine) {
  switch (machine) {
    case Machine::kSpectrum:
      return kSpectrum;
    case Machine::kCpc:
      return kCpc;
    case Machine::kMsx:
      break;
  }
  return kMsx;
}

// Fills the placeholders of the template and the machine's lines.
class Expander {
 public:
  explicit Expander(const PlayerOptions& options)
      : options_(options), ports_(PortsOf(options.machine)) {
    const int channel = static_cast<int>(options.channel);
    toneLow_ = 2 * channel;
    volume_ = 8 + channel;
    toneBit_ = 1u << channel;
    noiseBit_ = 8u << channel;
  }

  std::string Run() {
    std::string out;
    ExpandLines(kTemplate, -1, out);
    return out;
  }

 private:
  bool Sdas() const { return options_.syntax.dialect == Dialect::kSdas; }

  std::string Hex(std::uint32_t value, int digits) const {
    return assembly::FormatHex(value, digits, options_.syntax.hex);
  }

  // Expands every line of `text`; `reg` is the chip register of a machine snippet.
  void ExpandLines(std::string_view text, int reg, std::string& out) {
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
      if (line.size() >= 2 && line[1] == '|') {
        const char only = line[0];
        if ((only == 'N' && !options_.noise) || (only == 'C' && Sdas()) || (only == 'S' && !Sdas()))
          continue;
        line.remove_prefix(2);
      }
      if (line.find("{SETUP}") != std::string_view::npos) {
        ExpandLines(ports_.setup, reg, out);
      } else if (line.find("{SELECT}") != std::string_view::npos) {
        ExpandLines(ports_.select, reg, out);
      } else if (const std::size_t at = line.find("{WRITE "); at != std::string_view::npos) {
        ExpandLines(ports_.write, RegisterOf(Inside(line, at + 7)), out);
      } else if (const std::size_t at2 = line.find("{READ "); at2 != std::string_view::npos) {
        ExpandLines(ports_.read, RegisterOf(Inside(line, at2 + 6)), out);
      } else {
        out += Fill(line, reg);
        out += assembly::LineEndText(options_.syntax.lineEnd);
      }
    }
  }

  // The text from `from` up to the next '}'.
  static std::string_view Inside(std::string_view line, std::size_t from) {
    return line.substr(from, line.find('}', from) - from);
  }

  int RegisterOf(std::string_view name) const {
    if (name == "TONE_LO") return toneLow_;
    if (name == "TONE_HI") return toneLow_ + 1;
    if (name == "VOLUME") return volume_;
    return std::stoi(std::string(name));
  }

  // The line with every {...} replaced.
  std::string Fill(std::string_view line, int reg) {
    std::string out;
    std::size_t pos = 0;
    while (pos < line.size()) {
      const std::size_t open = line.find('{', pos);
      if (open == std::string_view::npos) {
        out.append(line.substr(pos));
        break;
      }
      out.append(line.substr(pos, open - pos));
      const std::string_view key = Inside(line, open + 1);
      out += Value(key, reg);
      pos = open + key.size() + 2;
    }
    return out;
  }

  std::string Value(std::string_view key, int reg) {
    const Syntax& syntax = options_.syntax;
    const std::string prefix = syntax.labelPrefix + "_";
    if (key == "P") return prefix;
    if (key == "#") return Sdas() ? "#" : "";
    if (key == "DB") return syntax.byteDirective;
    if (key == "DW") return syntax.wordDirective;
    if (key == "R") return std::to_string(reg);
    if (key == "F4R") return Hex(0xF400u + static_cast<std::uint32_t>(reg), 4);
    if (key == "MIX_KEEP") return Hex(~(toneBit_ | noiseBit_) & 0xFFu, 2);
    if (key == "NOISE_OFF") return Hex(noiseBit_, 2);
    if (key == "CHANNEL") return std::string(1, static_cast<char>('A' + volume_ - 8));
    if (key == "MACHINE") return Fill(ports_.name, reg);
    if (key == "FRAME_BYTES")
      return options_.noise ? "frames of 3 bytes" : "frames of 2 bytes, no noise";
    if (key == "NOISE_NOTE") return options_.noise ? "; noise period (0: no noise)" : "";
    if (key.starts_with("H ")) {
      const std::string digits(key.substr(2));
      return Hex(static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16)),
                 static_cast<int>(digits.size()));
    }
    if (key.starts_with("DEF "))
      return assembly::LabelDefinition(syntax, prefix + std::string(key.substr(4)));
    if (key.starts_with("LOC ")) {
      // sdas has numbered local labels, valid up to the next ordinary label.
      const std::string name(key.substr(4));
      if (!Sdas()) return prefix + name;
      const auto [it, added] = locals_.emplace(name, locals_.size() + 1);
      return std::to_string(it->second) + "$";
    }
    // Appended piece by piece, as GCC 12 reports a bogus overlap for "{" + a temporary.
    std::string unknown = "{";
    unknown += key;
    unknown += '}';
    return unknown;
  }

  const PlayerOptions& options_;
  const MachinePorts& ports_;
  int toneLow_ = 0;
  int volume_ = 0;
  std::uint32_t toneBit_ = 0;
  std::uint32_t noiseBit_ = 0;
  std::map<std::string, std::size_t> locals_;
};

}  // namespace

std::string PlayerSource(const PlayerOptions& options) {
  return Expander(options).Run();
}

std::string PlayerLabel(const assembly::Syntax& syntax, std::string_view name) {
  return syntax.labelPrefix + "_" + std::string(name);
}

std::optional<Machine> ParseMachine(std::string_view text) {
  if (text == "msx") return Machine::kMsx;
  if (text == "spectrum") return Machine::kSpectrum;
  if (text == "cpc") return Machine::kCpc;
  return std::nullopt;
}

std::optional<Channel> ParseChannel(std::string_view text) {
  if (text == "a" || text == "A") return Channel::kA;
  if (text == "b" || text == "B") return Channel::kB;
  if (text == "c" || text == "C") return Channel::kC;
  return std::nullopt;
}

}  // namespace fx::player
