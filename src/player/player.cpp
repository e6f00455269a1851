#include "player/player.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace fx::player {
namespace {

using assembly::Dialect;
using assembly::Syntax;
using model::Machine;

// The routine is written in a small template language, built per channel set by the
// Routine class below. A line starting with "N|" is kept only for frames with a noise
// byte, "C|" only for the classic dialect, "S|" only for sdas. {WRITE r} stands for the
// machine's lines that write A to chip register r, {READ r} for those that read register
// r into A; both may change BC and E and keep D and HL, once the machine's {SETUP} lines
// have run in the same call. The other {...} are filled per syntax (see Expander).
//
// The frame call keeps the mixer's other bits (other channels, the MSX's port
// directions) by reading register 7 back from the chip, and writes it back only when
// its own two bits differ. The end mark is tested before anything is written, so a
// frame whose tone low byte is $FF ends the effect. START on a silent channel keeps the
// channel's two mixer bits, which the end mark and STOP put back.
//
// Per channel the routine keeps the frame address, the effect's priority and the saved
// mixer bits, and with several channels the start order (0 for the newest).

// One channel of the set and its registers.
struct Voice {
  int index = 0;  // in the set
  char letter = 'A';
  int toneLow = 0;  // tone registers toneLow and toneLow + 1
  int volume = 8;
  unsigned bit = 1;  // its bit in PLAYING
  unsigned own = 0;  // its tone and noise bits in the mixer
  unsigned noiseOff = 0;
};

// The channels of a set, A first.
std::vector<Voice> VoicesOf(ChannelSet channels) {
  std::vector<Voice> voices;
  for (int c = 0; c < 3; ++c) {
    if (!(channels & (1u << c))) continue;
    Voice v;
    v.index = static_cast<int>(voices.size());
    v.letter = static_cast<char>('A' + c);
    v.toneLow = 2 * c;
    v.volume = 8 + c;
    v.bit = 1u << c;
    v.noiseOff = 8u << c;
    v.own = v.bit | v.noiseOff;
    voices.push_back(v);
  }
  return voices;
}

// A two-digit hex placeholder, written in the syntax's hex form.
std::string H2(unsigned value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "{H ";
  out += kDigits[(value >> 4) & 15];
  out += kDigits[value & 15];
  out += '}';
  return out;
}

// The routine's lines in the template language, for one set of channels.
class Routine {
 public:
  explicit Routine(const PlayerOptions& options)
      : options_(options), voices_(VoicesOf(options.channels)) {}

  // Header comment, code, then the variables.
  std::string Build() {
    Header();
    Line("S|\t.area _CODE");
    Init();
    Stop();
    Frame();
    Start();
    if (options_.buffer) Send();
    Variables();
    return text_;
  }

 private:
  // More than one channel: variables per channel and a start order.
  bool Several() const { return voices_.size() > 1; }

  // A variable's name: the channel letter follows it when there are several channels.
  std::string Var(std::string_view name, const Voice& v) const {
    std::string out = "{P}";
    out += name;
    if (Several()) {
      out += '_';
      out += v.letter;
    }
    return out;
  }

  // One line as it is; one instruction, indented.
  void Line(std::string_view line) {
    text_ += line;
    text_ += '\n';
  }
  void Op(const std::string& op) { Line("\t" + op); }

  // The comment that tells a game developer how to use the routine.
  void Header() {
    std::string letters;
    for (const Voice& v : voices_) letters += v.letter;
    Line(std::string("; Sound effect player: {MACHINE}, AY-3-8910 channel") +
         (Several() ? "s " : " ") + letters + ", {FRAME_BYTES}.");
    Line("; Call {P}INIT once first and {P}FRAME once per interrupt (50 or 60 times a");
    Line("; second): each call plays one frame on every channel. {P}START starts the effect");
    Line("; whose address is in HL, always; {P}START_PRIORITY only when its priority, in A");
    Line("; (0 lowest), is at least that of the effect it would replace. A start takes a");
    Line("; silent channel, else the one whose effect has the lowest priority, the oldest");
    Line("; among equals, and returns that channel's bit in A (1 = A, 2 = B, 4 = C; 0 when");
    Line("; refused). {P}STOP silences every channel, {P}STOP_" +
         std::string(1, voices_[0].letter) + " and the like one channel.");
    Line("; {P}PLAYING holds the bits of the channels that play. The start and stop calls");
    Line("; run with interrupts off and leave them as they found them. Each call may change");
    Line("; AF, BC, DE and HL.");
    Line(
        "; A frame is: tone bits 0-7; volume (bits 0-3) and tone bits 8-11 (bits "
        "4-7){NOISE_NOTE}.");
    Line("; A frame whose first byte is {H FF} ends the effect: the channel is silenced and");
    Line("; its mixer bits go back to what they were before the effect started.");
    if (options_.buffer) {
      Line("; Register image: 14 bytes at {IMAGE+0} (registers 0 to 13), on which INIT, FRAME,");
      Line("; START and STOP work instead of the chip. Each interrupt: the music routine fills");
      Line("; the image, {P}FRAME puts the effects' channels in it, {P}SEND writes it to the chip");
      Line("; (register 13 only when below {H 80}).");
    }
    const std::string bytes = std::to_string(PlayerRamBytes(options_.channels));
    if (options_.ram) {
      Line("; Variables: " + bytes + " bytes of RAM from {RAM}.");
    } else {
      Line("C|; Variables: " + bytes + " bytes inside the routine, which must therefore run from");
      Line("C|; RAM (--player-ram ADDRESS puts them elsewhere, so that it can run from ROM).");
      Line("S|; Variables: " + bytes + " bytes in _DATA, which the linker must place in RAM");
      Line("S|; (sdldz80 -b _DATA=ADDRESS).");
    }
  }

  // INIT: nothing plays, then STOP (which follows) silences every channel.
  void Init() {
    Line("{DEF INIT}");
    Op("xor a");
    Op("ld ({P}PLAYING),a");
    if (Several()) {
      // Any start order will do, as long as every channel has its own.
      for (const Voice& v : voices_) {
        if (v.index > 0) Op("ld a,{#}" + std::to_string(v.index));
        Op("ld (" + Var("ORDER", v) + "),a");
      }
    }
  }

  // Interrupts off, the state they were in on the stack (P/V of AF). LD A,I is read
  // twice: an interrupt taken during the first can make it read as off.
  void Guard(const std::string& local) {
    Op("ld a,i");
    Op("jp pe,{LOC " + local + "}");
    Op("ld a,i");
    Line("{AT " + local + "}");
    Op("di");
    Op("push af");
  }
  // Gives back the interrupt state and returns A, in L too (where C compilers take a
  // byte that a __z88dk_fastcall function or SDCC's older convention returns).
  void Release() {
    Op("ld l,a");
    Op("pop af");
    Op("ld a,l");
    Op("ret po");
    Op("ei");
    Op("ret");
  }

  // STOP and the stop of each channel.
  void Stop() {
    Line("{DEF STOP}");
    // The last channel's stop follows, the others are called.
    for (std::size_t k = 0; k + 1 < voices_.size(); ++k)
      Op("call {P}STOP_" + std::string(1, voices_[k].letter));
    for (std::size_t k = voices_.size(); k-- > 0;) StopOne(voices_[k]);
  }

  // Silences one channel; when it played, puts its mixer bits back.
  void StopOne(const Voice& v) {
    const std::string l(1, v.letter);
    Line("{DEF STOP_" + l + "}");
    Guard("STOP_ON_" + l);
    Op("{SETUP}");
    Op("xor a");
    Op("{WRITE " + std::to_string(v.volume) + "}");
    Op("ld hl,{#}{P}PLAYING");
    Op("ld a,{#}" + H2(v.bit));
    Op("and (hl)");
    Op("jr z,{LOC STOP_OFF_" + l + "}");
    // A is the channel's bit, set in PLAYING: clear it.
    Op("xor (hl)");
    Op("ld (hl),a");
    Op("{READ 7}");
    Op("and {#}" + H2(~v.own & 0xFFu));
    Op("ld d,a");
    Op("ld a,(" + Var("MIXER", v) + ")");
    Op("or d");
    Op("{WRITE 7}");
    Line("{AT STOP_OFF_" + l + "}");
    Release();
  }

  // FRAME: one frame on every channel that plays, in the set's order.
  void Frame() {
    Line("{DEF FRAME}");
    for (const Voice& v : voices_) FrameOne(v);
    // The end marks of the channels before the last: stop it, go on with the next.
    for (const Voice& v : voices_) {
      if (Last(v)) continue;
      const std::string l(1, v.letter);
      Line("{AT END_" + l + "}");
      Op("call {P}STOP_" + l);
      Op("jp {LOC CH_" + std::string(1, voices_[static_cast<std::size_t>(v.index) + 1].letter) +
         "}");
    }
  }

  // The last channel of the set, whose frame returns.
  bool Last(const Voice& v) const {
    return static_cast<std::size_t>(v.index) + 1 == voices_.size();
  }

  // The frame of one channel; the last returns, the others go on to the next channel.
  void FrameOne(const Voice& v) {
    const std::string l(1, v.letter);
    const bool last = Last(v);
    const std::string next =
        last ? ""
             : "{LOC CH_" + std::string(1, voices_[static_cast<std::size_t>(v.index) + 1].letter) +
                   "}";
    const auto exitIf = [&](const std::string& condition) {
      Op(last ? "ret " + condition : "jp " + condition + "," + next);
    };
    if (v.index > 0) Line("{AT CH_" + l + "}");
    Op("ld a,({P}PLAYING)");
    Op(Several() ? "and {#}" + H2(v.bit) : "or a");
    exitIf("z");
    Op("{SETUP}");
    Op("ld hl,(" + Var("POINTER", v) + ")");
    Op("ld a,(hl)");
    Op("cp {#}{H FF}");
    Op(last ? "jp z,{P}STOP_" + l : "jp z,{LOC END_" + l + "}");
    Op("{WRITE " + std::to_string(v.toneLow) + "}");
    Op("inc hl");
    Op("ld d,(hl)");
    Op("inc hl");
    Op("ld a,d");
    for (int i = 0; i < 4; ++i) Op("rrca");
    Op("and {#}{H 0F}");
    Op("{WRITE " + std::to_string(v.toneLow + 1) + "}");
    Op("ld a,d");
    Op("and {#}{H 0F}");
    Op("{WRITE " + std::to_string(v.volume) + "}");
    Line("N|\tld a,(hl)");
    Line("N|\tinc hl");
    Op("ld (" + Var("POINTER", v) + "),hl");
    // With noise: a frame with a noise period sets it and enables the channel's noise
    // and tone; the mixer bits that differ from the wanted ones are flipped.
    Line("N|\tand {#}{H 1F}");
    Line("N|\tjr z,{LOC QUIET_" + l + "}");
    Line("N|\t{WRITE 6}");
    Line("N|\t{READ 7}");
    Line("N|\tld l,a");
    Line("N|\tand {#}" + H2(v.own));
    Line(last ? "N|\tret z" : "N|\tjp z," + next);
    Line("N|\txor l");
    Line("N|\t{WRITE 7}");
    Line(last ? "N|\tret" : "N|\tjp " + next);
    Line("N|{AT QUIET_" + l + "}");
    Op("{READ 7}");
    Op("ld l,a");
    Op("and {#}" + H2(v.own));
    Op("xor {#}" + H2(v.noiseOff));
    exitIf("z");
    Op("xor l");
    Op("{WRITE 7}");
    if (last) Op("ret");
  }

  // START and START_PRIORITY: the carry says whether the priority may refuse.
  void Start() {
    Line("{DEF START}");
    Op("xor a");
    Op("scf");  // carry: start whatever plays
    Op("jr {P}CHOOSE");
    // The C entry: priority in E, effect in HL (a 32-bit __z88dk_fastcall argument).
    Line("{DEF START_PRIORITY_C}");
    Op("ld a,e");
    Line("{DEF START_PRIORITY}");
    Op("or a");
    Line("{LBL CHOOSE}");
    Op("ld c,a");
    Guard("START_ON");
    // D: the channel's place in the set; B: the priority of what plays there (0 when
    // silent).
    Op("ld b,{#}0");
    Op("ld d,b");
    Op("ld a,({P}PLAYING)");
    if (!Several()) {
      Op("or a");
      Op("jr z,{LOC PICKED}");
      Op("ld a,(" + Var("PRIORITY", voices_[0]) + ")");
      Op("ld b,a");
    } else {
      Op("ld e,a");
      for (const Voice& v : voices_) {
        if (v.index > 0) Op("inc d");
        Op("and {#}" + H2(v.bit));
        Op("jr z,{LOC PICKED}");
        Op("ld a,e");
      }
      // Every channel plays: the lowest priority, the highest order among equals.
      for (const Voice& v : voices_) {
        const std::string l(1, v.letter);
        if (v.index > 0) {
          Op("ld a,(" + Var("PRIORITY", v) + ")");
          Op("cp b");
          Op("jr c,{LOC BETTER_" + l + "}");
          Op("jr nz,{LOC WORSE_" + l + "}");
          Op("ld a,(" + Var("ORDER", v) + ")");
          Op("cp e");
          Op("jr c,{LOC WORSE_" + l + "}");
          Line("{AT BETTER_" + l + "}");
        }
        Op("ld d,{#}" + std::to_string(v.index));
        Op("ld a,(" + Var("PRIORITY", v) + ")");
        Op("ld b,a");
        Op("ld a,(" + Var("ORDER", v) + ")");
        Op("ld e,a");
        if (v.index > 0) Line("{AT WORSE_" + l + "}");
      }
    }
    Line("{AT PICKED}");
    Op("pop af");
    Op("push af");
    Op("jr c,{LOC TAKE}");
    Op("ld a,c");
    Op("cp b");
    Op("jr nc,{LOC TAKE}");
    Op("xor a");
    Op("jp {LOC LEAVE}");
    Line("{AT TAKE}");
    if (Several()) {
      Op("ld a,d");
      for (const Voice& v : voices_) {
        if (Last(v)) break;
        Op(v.index > 0 ? "dec a" : "or a");
        Op("jp z,{LOC TAKE_" + std::string(1, v.letter) + "}");
      }
    }
    // The last channel's block comes first, where TAKE falls through.
    for (std::size_t k = voices_.size(); k-- > 0;) TakeOne(voices_[k]);
    Line("{AT LEAVE}");
    Release();
  }

  // Starts the effect at HL with priority C on one channel; A: the channel's bit.
  void TakeOne(const Voice& v) {
    const std::string l(1, v.letter);
    if (Several()) Line("{AT TAKE_" + l + "}");
    Op("ld (" + Var("POINTER", v) + "),hl");
    Op("ld a,c");
    Op("ld (" + Var("PRIORITY", v) + "),a");
    if (Several()) {
      // The channel becomes the newest; those newer than it were grow one older.
      Op("ld a,(" + Var("ORDER", v) + ")");
      Op("ld b,a");
      for (const Voice& w : voices_) {
        if (w.index == v.index) continue;
        const std::string skip = "ORDER_" + l + std::string(1, w.letter);
        Op("ld hl,{#}" + Var("ORDER", w));
        Op("ld a,(hl)");
        Op("cp b");
        Op("jr nc,{LOC " + skip + "}");
        Op("inc (hl)");
        Line("{AT " + skip + "}");
      }
      Op("xor a");
      Op("ld (" + Var("ORDER", v) + "),a");
    }
    // A silent channel: keep its mixer bits for the end.
    Op("ld hl,{#}{P}PLAYING");
    Op("ld a,{#}" + H2(v.bit));
    Op("and (hl)");
    Op("jr nz,{LOC KEPT_" + l + "}");
    Op("ld a,{#}" + H2(v.bit));
    Op("or (hl)");
    Op("ld (hl),a");
    Op("{SETUP}");
    Op("{READ 7}");
    Op("and {#}" + H2(v.own));
    Op("ld (" + Var("MIXER", v) + "),a");
    Line("{AT KEPT_" + l + "}");
    Op("ld a,{#}" + H2(v.bit));
    if (v.index > 0) Op("jp {LOC LEAVE}");
  }

  // SEND: the register image to the chip, registers 0 to 13 in order. The MSX keeps the
  // chip's port-direction bits (6 and 7 of the mixer); register 13 is written only when
  // its byte is below 80h, since every write restarts the envelope (0FFh: leave it).
  void Send() {
    Line("{DEF SEND}");
    Op("{PORTS}");
    for (int r = 0; r < 13; ++r) {
      if (r == 7 && options_.machine == Machine::kMsx) {
        Op("{IN 7}");
        Op("and {#}{H C0}");
        Op("ld d,a");
        Op("ld a,({IMAGE+7})");
        Op("and {#}{H 3F}");
        Op("or d");
      } else {
        Op("ld a,({IMAGE+" + std::to_string(r) + "})");
      }
      Op("{OUT " + std::to_string(r) + "}");
    }
    Op("ld a,({IMAGE+13})");
    Op("or a");
    Op("ret m");
    Op("{OUT 13}");
    Op("ret");
  }

  // The variables in order, with their sizes.
  std::vector<std::pair<std::string, int>> VariableList() const {
    std::vector<std::pair<std::string, int>> list = {{"{P}PLAYING", 1}};
    for (const Voice& v : voices_) {
      list.push_back({Var("POINTER", v), 2});
      list.push_back({Var("PRIORITY", v), 1});
      list.push_back({Var("MIXER", v), 1});
      if (Several()) list.push_back({Var("ORDER", v), 1});
    }
    return list;
  }

  // The variables: at --player-ram, inside the routine (classic) or in _DATA (sdas).
  void Variables() {
    const auto list = VariableList();
    // PLAYING is the game's to read (exported in sdas); the others are the routine's own.
    const auto name = [](const std::string& var, bool global) {
      return global ? "{DEF PLAYING}" : "{LBL " + var.substr(3) + "}";
    };
    if (options_.ram) {
      Line("S|\t.area {P}RAM (ABS)");
      Line("S|\t.org {RAM}");
      int at = 0;
      for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& [var, size] = list[i];
        Line("C|" + name(var, i == 0) + "\t{EQU} {RAM+" + std::to_string(at) + "}");
        Line("S|" + name(var, i == 0) + "\t.ds " + std::to_string(size));
        at += size;
      }
      return;
    }
    Line("S|\t.area _DATA");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto& [var, size] = list[i];
      Line("C|" + name(var, i == 0) + "\t" + (size == 2 ? "{DW}" : "{DB}") + " 0");
      Line("S|" + name(var, i == 0) + "\t.ds " + std::to_string(size));
    }
  }

  const PlayerOptions& options_;
  std::vector<Voice> voices_;
  std::string text_;
};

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
      : options_(options), ports_(PortsOf(options.machine)) {}

  std::string Run() {
    std::string out;
    ExpandLines(Routine(options_).Build(), -1, out);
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
      // With a register image, {SETUP}, {WRITE r} and {READ r} work on it; {PORTS},
      // {OUT r} and {IN r} always on the chip.
      const bool image = options_.buffer.has_value();
      if (line.find("{SETUP}") != std::string_view::npos) {
        if (!image) ExpandLines(ports_.setup, reg, out);
      } else if (line.find("{PORTS}") != std::string_view::npos) {
        ExpandLines(ports_.setup, reg, out);
      } else if (line.find("{SELECT}") != std::string_view::npos) {
        ExpandLines(ports_.select, reg, out);
      } else if (const std::size_t at = line.find("{WRITE "); at != std::string_view::npos) {
        const int r = RegisterOf(Inside(line, at + 7));
        ExpandLines(image ? "\tld ({BUF}),a\n" : ports_.write, r, out);
      } else if (const std::size_t at2 = line.find("{READ "); at2 != std::string_view::npos) {
        const int r = RegisterOf(Inside(line, at2 + 6));
        ExpandLines(image ? "\tld a,({BUF})\n" : ports_.read, r, out);
      } else if (const std::size_t at3 = line.find("{OUT "); at3 != std::string_view::npos) {
        ExpandLines(ports_.write, RegisterOf(Inside(line, at3 + 5)), out);
      } else if (const std::size_t at4 = line.find("{IN "); at4 != std::string_view::npos) {
        ExpandLines(ports_.read, RegisterOf(Inside(line, at4 + 4)), out);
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

  static int RegisterOf(std::string_view name) { return std::stoi(std::string(name)); }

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
    if (key == "EQU") return "EQU";
    if (key == "RAM") return Hex(options_.ram.value_or(0), 4);
    if (key == "BUF")
      return Hex(options_.buffer.value_or(0) + static_cast<std::uint32_t>(std::max(reg, 0)), 4);
    if (key.starts_with("IMAGE+"))
      return Hex(options_.buffer.value_or(0) +
                     static_cast<std::uint32_t>(std::stoul(std::string(key.substr(6)))),
                 4);
    if (key.starts_with("RAM+"))
      return Hex(options_.ram.value_or(0) +
                     static_cast<std::uint32_t>(std::stoul(std::string(key.substr(4)))),
                 4);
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
    if (key.starts_with("LBL ")) {
      // A label of the routine's own: not exported in sdas.
      const std::string name = prefix + std::string(key.substr(4));
      return Sdas() ? name + ":" : assembly::LabelDefinition(syntax, name);
    }
    if (key.starts_with("AT ")) {
      const std::string name = Value("LOC " + std::string(key.substr(3)), reg);
      return Sdas() ? name + ":" : assembly::LabelDefinition(syntax, name);
    }
    if (key.starts_with("LOC ")) {
      // sdas has numbered local labels, valid up to the next ordinary label.
      const std::string name(key.substr(4));
      if (!Sdas()) return prefix + name;
      const auto [it, added] = locals_.emplace(name, locals_.size() + 1);
      return std::to_string(it->second) + "$";
    }
    std::string unknown = "{";
    unknown += key;
    unknown += '}';
    return unknown;
  }

  const PlayerOptions& options_;
  const MachinePorts& ports_;
  std::map<std::string, std::size_t> locals_;
};

}  // namespace

std::string PlayerSource(const PlayerOptions& options) {
  return Expander(options).Run();
}

std::string PlayerCHeader(const PlayerOptions& options) {
  const std::string p = options.syntax.labelPrefix + "_";
  std::string letters, lower;
  for (const Voice& v : VoicesOf(options.channels)) {
    letters += v.letter;
    lower += static_cast<char>(v.letter | 0x20);
  }
  std::string guard;
  for (const char c : "FX2ASM_" + p + "PLAYER_H")
    if (c != '_' || guard.empty() || guard.back() != '_') guard += c;
  const std::string command =
      "fx2asm-cli --player-only --syntax sdas --machine " +
      std::string(model::MachineName(options.machine)) + " --channel " + lower +
      (options.noise ? "" : " --no-noise") +
      (options.ram
           ? " --player-ram " + assembly::FormatHex(*options.ram, 4, assembly::HexStyle::kZeroX)
           : "") +
      (options.buffer ? " --player-buffer " +
                            assembly::FormatHex(*options.buffer, 4, assembly::HexStyle::kZeroX)
                      : "") +
      " --label-prefix _" + options.syntax.labelPrefix;
  std::vector<std::string> lines = {
      "/* The sound effect player's entry points, for SDCC and z88dk. The routine is",
      "   assembled from",
      "     " + command,
      "   (C names are the assembler's labels without their leading '_') and linked with",
      "   the program. Every call may change AF, BC, DE and HL. */",
      "#ifndef " + guard,
      "#define " + guard,
      "",
      "/* A single argument in HL (DEHL for 32 bits), the result in A and L. */",
      "#ifndef FX2ASM_FASTCALL",
      "#if defined(__SDCC) || defined(__SCCZ80)",
      "#define FX2ASM_FASTCALL __z88dk_fastcall",
      "#else",
      "#define FX2ASM_FASTCALL",
      "#endif",
      "#endif",
      "",
      "#ifdef __cplusplus",
      "extern \"C\" {",
      "#endif",
      "",
      "/* Once first: silences channel" + std::string(letters.size() > 1 ? "s " : " ") + letters +
          ", nothing plays. */",
      "void " + p + "INIT(void);",
      "/* Once per interrupt: one frame on every channel that plays. */",
      "void " + p + "FRAME(void);",
      "/* Starts the effect always; gives its channel's bit (1 = A, 2 = B, 4 = C). */",
      "unsigned char " + p + "START(const unsigned char *effect) FX2ASM_FASTCALL;",
      "/* Starts the effect when its priority (0 lowest) is at least that of the effect it",
      "   would replace; gives the channel's bit, 0 when refused. */",
      "#define " + p + "START_PRIORITY(effect, priority) \\",
      "  " + p + "START_PRIORITY_C((unsigned long)(unsigned char)(priority) << 16 | \\",
      "    (unsigned int)(unsigned long)(effect))",
      "unsigned char " + p + "START_PRIORITY_C(unsigned long priority_effect) FX2ASM_FASTCALL;",
      "/* Ends every effect now and silences the channels. */",
      "void " + p + "STOP(void);",
  };
  for (const char letter : letters) {
    lines.push_back("/* The same for channel " + std::string(1, letter) + " alone. */");
    lines.push_back("void " + p + "STOP_" + std::string(1, letter) + "(void);");
  }
  if (options.buffer) {
    lines.push_back("/* The register image to the chip, after the music routine and FRAME. */");
    lines.push_back("void " + p + "SEND(void);");
  }
  lines.insert(lines.end(), {
                                "/* Bit 0, 1 or 2 set while channel A, B or C plays. */",
                                "extern volatile unsigned char " + p + "PLAYING;",
                                "",
                                "#ifdef __cplusplus",
                                "}",
                                "#endif",
                                "",
                                "#endif",
                            });
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += assembly::LineEndText(options.syntax.lineEnd);
  }
  return out;
}

std::string PlayerLabel(const assembly::Syntax& syntax, std::string_view name) {
  return syntax.labelPrefix + "_" + std::string(name);
}

int PlayerRamBytes(ChannelSet channels) {
  int count = 0;
  for (int c = 0; c < 3; ++c) count += (channels >> c) & 1;
  return 1 + count * (count > 1 ? 5 : 4);
}

std::optional<ChannelSet> ParseChannels(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  ChannelSet set = 0;
  for (const char c : text) {
    const int lower = c | 0x20;
    if (lower < 'a' || lower > 'c') return std::nullopt;
    const auto bit = static_cast<ChannelSet>(1u << (lower - 'a'));
    if (set & bit) return std::nullopt;
    set = static_cast<ChannelSet>(set | bit);
  }
  return set;
}

}  // namespace fx::player
