#include "player/player.hpp"

#include <gtest/gtest.h>
#include <z80ex/z80ex.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "conversion/effect.hpp"
#include "preview/chip.hpp"
#include "support/counting_files.hpp"
#include "support/temp_folder.hpp"
#include "xml/document.hpp"

// The player as Pasmo and sdasz80/sdldz80 build it, run on libz80ex against a model of
// each machine's ports and of the AY-3-8910's register file. Data and routine are what
// a user gets: one source written by fx2asm-cli --player in the syntax under test.

namespace fx::player {
namespace {

using assembly::Dialect;
using fx::test::ReadFileBytes;
using fx::test::TempFolder;
using fx::test::WriteFileBytes;
using model::Machine;
using model::ParseMachine;

constexpr std::uint16_t kPlayerBase = 0x8000;  // code (and the effects before it)
constexpr std::uint16_t kDataArea = 0xC000;    // sdas variables
constexpr std::uint16_t kStackTop = 0xF000;
constexpr std::uint16_t kReturnAddress = 0xFFF0;

// Bits a register of the chip holds; reads give only these.
constexpr std::array<std::uint8_t, 16> kRegisterMask = {
    0xFF, 0x0F, 0xFF, 0x0F, 0xFF, 0x0F, 0x1F, 0xFF, 0x1F, 0x1F, 0x1F, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF};

// Runs a command line; the output goes to `log`. True on exit code 0.
bool RunTool(const std::string& command, const std::string& log) {
  return std::system((command + " >" + log + " 2>&1").c_str()) == 0;
}

// A binary image and its symbols.
struct Image {
  std::vector<std::uint8_t> bytes;  // from `base`
  std::uint16_t base = 0;
  std::map<std::string, std::uint16_t> symbols;
  std::string error;  // the assembler's complaint, empty when it built
};

// Pasmo: `source` at `base`; symbols from its symbol file ("NAME EQU 08000H").
Image AssembleClassic(const TempFolder& dir, const std::string& name, const std::string& source,
                      std::uint16_t base) {
  Image image;
  image.base = base;
  const std::string asmPath = dir.File(name + ".asm"), bin = dir.File(name + ".bin"),
                    sym = dir.File(name + ".sym"), log = dir.File(name + ".log");
  WriteFileBytes(asmPath, "\tORG " + std::to_string(base) + "\r\n" + source);
  if (!RunTool(std::string(FX_PASMO) + " --bin " + asmPath + " " + bin + " " + sym, log)) {
    image.error = ReadFileBytes(log);
    return image;
  }
  const std::string bytes = ReadFileBytes(bin);
  image.bytes.assign(bytes.begin(), bytes.end());
  std::istringstream symbols(ReadFileBytes(sym));
  std::string label, equ, value;
  while (symbols >> label >> equ >> value)
    image.symbols[label] = static_cast<std::uint16_t>(std::stoul(value, nullptr, 16));
  return image;
}

// The data records of an Intel hex file into image.bytes, from image.base on.
void ReadIntelHex(const std::string& text, Image& image) {
  std::istringstream hex(text);
  std::string record;
  while (hex >> record) {
    if (record.size() < 11 || record.substr(7, 2) != "00") continue;
    const auto count = std::stoul(record.substr(1, 2), nullptr, 16);
    const auto address = std::stoul(record.substr(3, 4), nullptr, 16);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = address - image.base + i;
      if (image.bytes.size() <= at) image.bytes.resize(at + 1);
      image.bytes[at] =
          static_cast<std::uint8_t>(std::stoul(record.substr(9 + 2 * i, 2), nullptr, 16));
    }
  }
}

// sdasz80 and sdldz80: _CODE at kPlayerBase, _DATA at kDataArea; bytes from the Intel
// hex file, symbols from the NoICE file ("DEF NAME 0x8000").
Image AssembleSdas(const TempFolder& dir, const std::string& name, const std::string& source) {
  Image image;
  image.base = kPlayerBase;
  const std::string s = dir.File(name + ".s"), rel = dir.File(name + ".rel"),
                    ihx = dir.File(name + ".ihx"), noi = dir.File(name + ".noi"),
                    log = dir.File(name + ".log");
  WriteFileBytes(s, source);
  if (!RunTool(std::string(FX_SDASZ80) + " -o " + rel + " " + s, log) ||
      !RunTool(std::string(FX_SDLDZ80) + " -n -j -i -b _CODE=" + std::to_string(kPlayerBase) +
                   (source.find(".area _DATA") != std::string::npos
                        ? " -b _DATA=" + std::to_string(kDataArea)
                        : std::string()) +
                   " " + ihx + " " + rel,
               log)) {
    image.error = ReadFileBytes(log);
    return image;
  }
  ReadIntelHex(ReadFileBytes(ihx), image);
  std::istringstream symbols(ReadFileBytes(noi));
  std::string def, label, value;
  while (symbols >> def >> label >> value)
    if (def == "DEF") image.symbols[label] = static_cast<std::uint16_t>(std::stoul(value, 0, 16));
  return image;
}

// One write of a chip register.
struct ChipWrite {
  int reg;
  int value;
  bool operator==(const ChipWrite&) const = default;
};

void PrintTo(const ChipWrite& w, std::ostream* out) {
  *out << "R" << w.reg << "=" << w.value;
}

// 64 KiB of memory, a Z80, the machine's ports and the sound chip behind them. Anything
// the routine does that the machine would not take is kept in `faults`.
class Rig {
 public:
  explicit Rig(Machine machine) : machine_(machine) {
    cpu_ = z80ex_create(&Rig::ReadMemory, this, &Rig::WriteMemory, this, &Rig::ReadPort, this,
                        &Rig::WritePort, this, &Rig::InterruptVector, this);
    memory_.fill(0);
  }
  ~Rig() { z80ex_destroy(cpu_); }
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  void Load(const Image& image) {
    std::copy(image.bytes.begin(), image.bytes.end(), memory_.begin() + image.base);
  }
  // Memory the routine may write besides its stack.
  void AllowWrites(std::uint16_t from, std::size_t count) { writable_.push_back({from, count}); }

  // Every register set to a value of its own, register 7 to `mixer`.
  void ResetChip(std::uint8_t mixer) {
    for (int r = 0; r < 16; ++r)
      chip_[static_cast<std::size_t>(r)] =
          static_cast<std::uint8_t>((0x35 + 17 * r) & kRegisterMask[static_cast<std::size_t>(r)]);
    chip_[7] = mixer;
    latch_ = 0;
    portA_ = portC_ = 0;
    portAInput_ = false;
  }

  // Calls `address` with HL and A set and interrupts on or off; the T-states it took,
  // or -1 when it did not return to its caller with the stack as it found it.
  long Call(std::uint16_t address, std::uint16_t hl = 0, std::uint8_t a = 0x5A,
            bool interrupts = false) {
    writes_.clear();
    portAccesses_ = 0;
    portAccessesWithInterrupts_ = 0;
    z80ex_reset(cpu_);
    memory_[kReturnAddress] = 0x76;  // HALT, should the routine return there
    memory_[kStackTop - 1] = kReturnAddress >> 8;
    memory_[kStackTop - 2] = kReturnAddress & 0xFF;
    for (Z80_REG_T r : {regAF, regBC, regDE, regIX, regIY}) z80ex_set_reg(cpu_, r, 0x5AA5);
    z80ex_set_reg(cpu_, regAF, static_cast<Z80EX_WORD>(a << 8 | 0xA5));
    z80ex_set_reg(cpu_, regHL, hl);
    z80ex_set_reg(cpu_, regSP, kStackTop - 2);
    z80ex_set_reg(cpu_, regPC, address);
    z80ex_set_reg(cpu_, regIFF1, interrupts ? 1 : 0);
    z80ex_set_reg(cpu_, regIFF2, interrupts ? 1 : 0);
    long tstates = 0;
    for (int steps = 0; steps < 10000; ++steps) {
      if (z80ex_get_reg(cpu_, regPC) == kReturnAddress)
        return z80ex_get_reg(cpu_, regSP) == kStackTop ? tstates : -1;
      tstates += z80ex_step(cpu_);
    }
    return -1;
  }

  // Runs a program from `address` as Call does, for at most `steps` instructions: a
  // maskable interrupt (RST 38h) is raised every `period` T-states, taken whenever the
  // program has them on, and `visit` sees the PC before every instruction. True when it
  // returned to its caller with the stack as it found it.
  bool Run(std::uint16_t address, long steps, long period,
           const std::function<void(std::uint16_t)>& visit) {
    Call(kReturnAddress);  // only resets and sets up the stack
    z80ex_set_reg(cpu_, regSP, kStackTop - 2);
    z80ex_set_reg(cpu_, regPC, address);
    long tstates = 0, next = period;
    for (long step = 0; step < steps; ++step) {
      const auto pc = static_cast<std::uint16_t>(z80ex_get_reg(cpu_, regPC));
      if (pc == kReturnAddress) return z80ex_get_reg(cpu_, regSP) == kStackTop;
      visit(pc);
      tstates += z80ex_step(cpu_);
      if (tstates >= next && z80ex_last_op_type(cpu_) == 0) {
        const int taken = z80ex_int(cpu_);
        tstates += taken;
        if (taken > 0) next += period;
      }
    }
    return false;
  }

  // A and the interrupt flip-flop after the last call.
  std::uint8_t A() const { return static_cast<std::uint8_t>(z80ex_get_reg(cpu_, regAF) >> 8); }
  bool InterruptsOn() const { return z80ex_get_reg(cpu_, regIFF1) != 0; }
  int Reg(Z80_REG_T reg) const { return z80ex_get_reg(cpu_, reg); }

  std::uint8_t Peek(std::uint16_t address) const { return memory_[address]; }
  void Poke(std::uint16_t address, std::uint8_t value) { memory_[address] = value; }
  std::uint8_t Register(int r) const { return chip_[static_cast<std::size_t>(r)]; }
  const std::vector<ChipWrite>& Writes() const { return writes_; }
  int PortAccesses() const { return portAccesses_; }
  int PortAccessesWithInterrupts() const { return portAccessesWithInterrupts_; }
  const std::vector<std::string>& Faults() const { return faults_; }

 private:
  static Rig& Of(void* data) { return *static_cast<Rig*>(data); }

  static Z80EX_BYTE ReadMemory(Z80EX_CONTEXT*, Z80EX_WORD address, int, void* data) {
    return Of(data).memory_[address];
  }

  static void WriteMemory(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void* data) {
    Rig& rig = Of(data);
    bool allowed = address < kStackTop && address >= kStackTop - 32;
    for (const auto& [from, count] : rig.writable_)
      allowed = allowed || (address >= from && address < from + count);
    if (!allowed) rig.Fault("memory write at " + std::to_string(address));
    rig.memory_[address] = value;
  }

  static Z80EX_BYTE InterruptVector(Z80EX_CONTEXT*, void*) { return 0xFF; }

  void CountAccess() {
    ++portAccesses_;
    if (z80ex_get_reg(cpu_, regIFF1)) ++portAccessesWithInterrupts_;
  }

  static Z80EX_BYTE ReadPort(Z80EX_CONTEXT*, Z80EX_WORD port, void* data) {
    Rig& rig = Of(data);
    rig.CountAccess();
    switch (rig.machine_) {
      case Machine::kMsx:
        if ((port & 0xFF) == 0xA2) return rig.chip_[rig.latch_];
        break;
      case Machine::kSpectrum:
        if (port == 0xFFFD) return rig.chip_[rig.latch_];
        break;
      case Machine::kCpc:
        if ((port >> 8) == 0xF4) {
          if (!rig.portAInput_) return rig.portA_;  // the output latch
          return (rig.portC_ >> 6) == 1 ? rig.chip_[rig.latch_] : 0xFF;
        }
        break;
    }
    rig.Fault("read of port " + std::to_string(port));
    return 0xFF;
  }

  static void WritePort(Z80EX_CONTEXT*, Z80EX_WORD port, Z80EX_BYTE value, void* data) {
    Rig& rig = Of(data);
    rig.CountAccess();
    switch (rig.machine_) {
      case Machine::kMsx:
        if ((port & 0xFF) == 0xA0) return rig.Select(value);
        if ((port & 0xFF) == 0xA1) return rig.Store(value);
        break;
      case Machine::kSpectrum:
        if (port == 0xFFFD) return rig.Select(value);
        if (port == 0xBFFD) return rig.Store(value);
        break;
      case Machine::kCpc:
        if ((port >> 8) == 0xF4) {
          rig.portA_ = value;
          return rig.DriveCpcChip();
        }
        if ((port >> 8) == 0xF6) {
          rig.portC_ = value;
          return rig.DriveCpcChip();
        }
        if ((port >> 8) == 0xF7 && (value == 0x82 || value == 0x92)) {
          if ((rig.portC_ >> 6) != 0) rig.Fault("PPI mode changed while the chip is active");
          // Setting the mode clears every output.
          rig.portAInput_ = value == 0x92;
          rig.portA_ = rig.portC_ = 0;
          return;
        }
        break;
    }
    rig.Fault("write of " + std::to_string(value) + " to port " + std::to_string(port));
  }

  void Select(std::uint8_t reg) {
    if (reg > 15) Fault("register " + std::to_string(reg) + " selected");
    latch_ = reg & 0x0F;
  }

  void Store(std::uint8_t value) {
    chip_[latch_] = value & kRegisterMask[latch_];
    writes_.push_back({static_cast<int>(latch_), value});
  }

  // The chip follows port C's top bits at all times: it latches or stores port A.
  void DriveCpcChip() {
    const int function = portC_ >> 6;
    if (function == 1 && !portAInput_) Fault("chip and PPI both drive port A");
    if (portAInput_ && function >= 2) Fault("chip told to take port A while it is an input");
    if (function == 3) Select(portA_);
    if (function == 2) Store(portA_);
  }

  void Fault(const std::string& what) { faults_.push_back(what); }

  Machine machine_;
  Z80EX_CONTEXT* cpu_;
  std::array<std::uint8_t, 65536> memory_;
  std::vector<std::pair<std::uint16_t, std::size_t>> writable_;
  std::array<std::uint8_t, 16> chip_{};
  std::size_t latch_ = 0;
  std::uint8_t portA_ = 0, portC_ = 0;
  bool portAInput_ = false;
  std::vector<ChipWrite> writes_;
  int portAccesses_ = 0;
  int portAccessesWithInterrupts_ = 0;
  std::vector<std::string> faults_;
};

constexpr std::uint16_t kPlayerRam = 0xD000;  // --player-ram

struct Combination {
  Machine machine;
  Dialect dialect;
  bool noise;
  ChannelSet channels;
  bool ram = false;  // --player-ram kPlayerRam
};

constexpr const char* kMachines[] = {"msx", "spectrum", "cpc"};

std::string Letters(ChannelSet channels) {
  std::string out;
  for (int c = 0; c < 3; ++c)
    if (channels & (1 << c)) out += static_cast<char>('a' + c);
  return out;
}

std::string NameOf(const Combination& c) {
  return std::string(kMachines[static_cast<int>(c.machine)]) +
         (c.dialect == Dialect::kSdas ? "_sdas" : "_classic") +
         (c.noise ? "_noise_" : "_nonoise_") + Letters(c.channels) + (c.ram ? "_ram" : "");
}

// The command line of fx2asm-cli that writes this combination's player, before the
// options that say what else to write.
std::string CliCommand(const Combination& c) {
  return std::string(FX_CLI) + " --machine " + kMachines[static_cast<int>(c.machine)] +
         " --channel " + Letters(c.channels) + " --syntax " +
         (c.dialect == Dialect::kSdas ? "sdas" : "classic") + (c.noise ? "" : " --no-noise") +
         (c.ram ? " --player-ram 0x" + std::string("D000") : "");
}

// What fx2asm-cli writes for `arguments` after the combination's options, assembled
// at kPlayerBase by the combination's assembler.
Image BuildWithCli(const TempFolder& dir, const std::string& name, const Combination& c,
                   const std::string& arguments) {
  const std::string output = dir.File(name + ".src"), log = dir.File(name + ".cli");
  if (!RunTool(CliCommand(c) + " -o " + output + " " + arguments, log)) {
    Image failed;
    failed.error = "fx2asm-cli: " + ReadFileBytes(log);
    return failed;
  }
  const std::string source = ReadFileBytes(output);
  return c.dialect == Dialect::kSdas ? AssembleSdas(dir, name, source)
                                     : AssembleClassic(dir, name, source, kPlayerBase);
}

// The bytes of one frame, as the tone, volume and noise of the effects file say.
struct FrameBytes {
  int a, b, noise;
};

// An effects file as fx2asm-cli --player writes it and the assembler builds it: data
// and routine in one image, with the frames each effect's data must hold.
struct EffectData {
  Image image;
  std::vector<std::vector<FrameBytes>> effects;
  std::vector<std::uint16_t> addresses;
  std::map<std::string, std::uint16_t> labels;  // the routine's, by short name
};

// The channels of a set as chip channel numbers, A first.
std::vector<int> ChannelsOf(ChannelSet set) {
  std::vector<int> out;
  for (int c = 0; c < 3; ++c)
    if (set & (1 << c)) out.push_back(c);
  return out;
}

// The labels a routine for `set` has.
std::vector<std::string> LabelNames(ChannelSet set) {
  std::vector<std::string> names = {"INIT", "START", "START_PRIORITY", "FRAME", "STOP", "PLAYING"};
  for (int c : ChannelsOf(set)) names.push_back(std::string("STOP_") + static_cast<char>('A' + c));
  return names;
}

EffectData AssembleEffects(const TempFolder& dir, const std::string& fxPath, const Combination& c,
                           const std::string& options = "") {
  EffectData data;
  fx::test::CountingFiles disk;
  xml::XmlDocument* document = xml::LoadFile(fxPath, disk).document;
  EXPECT_NE(document, nullptr) << fxPath;
  for (const model::Effect& effect : conversion::ReadEffects(document)) {
    std::vector<FrameBytes>& bytes = data.effects.emplace_back();
    for (const model::FrameRecord& f : effect.frames)
      bytes.push_back(
          {f.frequency & 0xFF, (f.volume + 16 * (f.frequency >> 8)) & 0xFF, f.noise & 0x1F});
  }
  xml::FreeDocument(document);
  data.image = BuildWithCli(dir, "effects", c, options + " --player " + fxPath);
  EXPECT_EQ(data.image.error, "");
  const assembly::Syntax syntax = assembly::DefaultSyntax(c.dialect);
  for (const std::string& name : LabelNames(c.channels)) {
    const std::string label = PlayerLabel(syntax, name);
    EXPECT_EQ(data.image.symbols.count(label), 1u) << label;
    data.labels[name] = data.image.symbols[label];
  }
  for (std::size_t n = 0; n < data.effects.size(); ++n) {
    const std::string label = "EFECTO" + std::to_string(n);
    EXPECT_EQ(data.image.symbols.count(label), 1u) << label;
    data.addresses.push_back(data.image.symbols[label]);
  }
  return data;
}

// A machine with `data` (effects and player) loaded, writable where the variables are.
std::unique_ptr<Rig> MakeRig(const Combination& c, EffectData& data) {
  auto rig = std::make_unique<Rig>(c.machine);
  rig->Load(data.image);
  const auto bytes = static_cast<std::size_t>(PlayerRamBytes(c.channels));
  if (c.ram)
    rig->AllowWrites(kPlayerRam, bytes);
  else if (c.dialect == Dialect::kSdas)
    rig->AllowWrites(kDataArea, bytes);
  else
    rig->AllowWrites(data.labels["PLAYING"], bytes);
  return rig;
}

// Frame-call T-states of every run of one combination.
struct Timing {
  long worst = 0;
  long worstEnd = 0;  // calls that meet an end mark
  // Calls that meet no end mark, with one channel playing and with every channel of the
  // set playing.
  std::vector<long> one, all;
  static long Median(std::vector<long>& calls) {
    std::sort(calls.begin(), calls.end());
    return calls.empty() ? 0 : calls[calls.size() / 2];
  }
};

// The routine on one machine next to a model of what it should do: which channel a
// start takes, what every frame call writes, what the end mark and STOP put back.
class Session {
 public:
  Session(const Combination& c, EffectData& data, std::uint8_t mixer)
      : c_(c), data_(data), rig_(MakeRig(c, data)) {
    for (int channel : ChannelsOf(c.channels)) voices_.push_back({channel});
    rig_->ResetChip(mixer);
    EXPECT_GE(rig_->Call(Label("INIT")), 0);
    std::vector<ChipWrite> silence;
    for (const Voice& v : voices_) silence.push_back({8 + v.channel, 0});
    EXPECT_EQ(rig_->Writes(), silence);
    EXPECT_EQ(Playing(), 0);
  }
  ~Session() { EXPECT_EQ(rig_->Faults(), std::vector<std::string>()); }

  Rig& rig() { return *rig_; }
  std::uint16_t Label(const std::string& name) { return data_.labels.at(name); }
  int Playing() {
    const std::uint16_t at = c_.ram ? kPlayerRam : Label("PLAYING");
    return rig_->Peek(at);
  }
  // The model's PLAYING byte.
  int Expected() const {
    int bits = 0;
    for (const Voice& v : voices_)
      if (v.playing) bits |= 1 << v.channel;
    return bits;
  }
  bool AnyPlaying() const { return Expected() != 0; }

  // Starts effect `n` (plain START without a priority); the channel bit it returned.
  int Start(std::size_t n, std::optional<int> priority = std::nullopt) {
    Voice* chosen = Choose(priority);
    const std::uint16_t address = data_.addresses[n];
    EXPECT_GE(rig_->Call(Label(priority ? "START_PRIORITY" : "START"), address,
                         static_cast<std::uint8_t>(priority.value_or(0x5A))),
              0);
    const int got = rig_->A();
    EXPECT_EQ(got, chosen ? 1 << chosen->channel : 0) << "effect " << n;
    EXPECT_EQ(rig_->Writes(), std::vector<ChipWrite>()) << "a start only reads the chip";
    if (chosen) {
      if (!chosen->playing) chosen->saved = rig_->Register(7) & Own(chosen->channel);
      chosen->playing = true;
      chosen->effect = n;
      chosen->frame = 0;
      chosen->priority = priority.value_or(0);
      chosen->started = ++starts_;
    }
    EXPECT_EQ(Playing(), Expected());
    return got;
  }

  // Stops one channel (-1: every channel) and checks what it put back.
  void Stop(int channel = -1) {
    const std::string name =
        channel < 0 ? "STOP" : std::string("STOP_") + static_cast<char>('A' + channel);
    rig7_ = rig_->Register(7);
    EXPECT_GE(rig_->Call(Label(name)), 0);
    std::vector<ChipWrite> expected;
    for (Voice& v : voices_) {
      if (channel >= 0 && v.channel != channel) continue;
      expected.push_back({8 + v.channel, 0});
      if (v.playing) expected.push_back({7, Restored(v)});
      v.playing = false;
    }
    EXPECT_EQ(rig_->Writes(), expected) << name;
    EXPECT_EQ(Playing(), Expected()) << name;
  }

  // One frame call, checked against the model; the effects that ended in it.
  std::vector<std::size_t> Frame(Timing* timing = nullptr) {
    const bool idle = !AnyPlaying();
    std::size_t busy = 0;
    for (const Voice& v : voices_) busy += v.playing ? 1 : 0;
    rig7_ = rig_->Register(7);
    const long tstates = rig_->Call(Label("FRAME"));
    EXPECT_GE(tstates, 0);
    if (idle) {
      EXPECT_EQ(rig_->PortAccesses(), 0) << "idle";
      return {};
    }
    std::vector<std::size_t> ended;
    std::vector<ChipWrite> expected;
    bool endMark = false;
    for (Voice& v : voices_) {
      if (!v.playing) continue;
      const std::vector<FrameBytes>& frames = data_.effects[v.effect];
      const std::string at = "effect " + std::to_string(v.effect) + ", frame " +
                             std::to_string(v.frame) + ", channel " + std::to_string(v.channel);
      if (v.frame == frames.size() || frames[v.frame].a == 0xFF) {
        // The end mark: the channel is silenced and its mixer bits put back.
        expected.push_back({8 + v.channel, 0});
        expected.push_back({7, Restored(v)});
        v.playing = false;
        endMark = true;
        ended.push_back(v.effect);
        EXPECT_EQ(v.frame, PlayedFrames(v.effect)) << at;
        continue;
      }
      const FrameBytes& f = frames[v.frame];
      const std::uint16_t pointer =
          static_cast<std::uint16_t>(data_.addresses[v.effect] + v.frame * (c_.noise ? 3 : 2));
      EXPECT_EQ(rig_->Peek(pointer), f.a) << at;
      EXPECT_EQ(rig_->Peek(static_cast<std::uint16_t>(pointer + 1)), f.b) << at;
      const int toneLow = 2 * v.channel;
      expected.push_back({toneLow, f.a});
      expected.push_back({toneLow + 1, f.b >> 4});
      expected.push_back({8 + v.channel, f.b & 0x0F});
      const bool noiseOn = c_.noise && f.noise != 0;
      if (noiseOn) expected.push_back({6, f.noise});
      const int mixer = rig7_;
      const int wanted = (mixer & ~Own(v.channel)) | (noiseOn ? 0 : 8 << v.channel);
      if (wanted != mixer) expected.push_back({7, wanted});
      rig7_ = wanted;
      // The preview decodes the same bytes into the same registers.
      const preview::ChipFrame& chip = Rendered(v.effect)[v.frame];
      EXPECT_EQ(chip.tone, f.a | (f.b >> 4) << 8) << at;
      EXPECT_EQ(chip.volume, f.b & 0x0F) << at;
      EXPECT_EQ(chip.noiseOn, noiseOn) << at;
      if (noiseOn) {
        EXPECT_EQ(chip.noise, f.noise) << at;
      }
      ++v.frame;
    }
    EXPECT_EQ(rig_->Writes(), expected);
    for (const Voice& v : voices_) {
      if (!v.playing) continue;
      const FrameBytes& f = data_.effects[v.effect][v.frame - 1];
      EXPECT_EQ(rig_->Register(2 * v.channel), f.a);
      EXPECT_EQ(rig_->Register(8 + v.channel), f.b & 0x0F);
    }
    EXPECT_EQ(Playing(), Expected());
    // The worst of every call while something plays; those that play a frame on every
    // channel that plays, by how many play.
    if (timing) {
      timing->worst = std::max(timing->worst, tstates);
      if (endMark) timing->worstEnd = std::max(timing->worstEnd, tstates);
      if (!endMark && busy == 1) timing->one.push_back(tstates);
      if (!endMark && busy == voices_.size()) timing->all.push_back(tstates);
    }
    return ended;
  }

 private:
  struct Voice {
    int channel;
    bool playing = false;
    std::size_t effect = 0, frame = 0;
    int priority = 0;
    int saved = 0;  // the mixer bits before the effect started
    long started = 0;
  };

  static int Own(int channel) { return 9 << channel; }
  // Register 7 with the channel's bits put back, as read when the restore runs.
  int Restored(const Voice& v) {
    const int value = (rig7_ & ~Own(v.channel)) | v.saved;
    rig7_ = value;
    return value;
  }

  // The channel a start takes: a silent one, else the lowest priority, the oldest among
  // equals; none when that one's priority is above `priority`.
  Voice* Choose(std::optional<int> priority) {
    for (Voice& v : voices_)
      if (!v.playing) return &v;
    Voice* best = &voices_[0];
    for (Voice& v : voices_)
      if (v.priority < best->priority ||
          (v.priority == best->priority && v.started < best->started))
        best = &v;
    if (priority && *priority < best->priority) return nullptr;
    return best;
  }

  std::vector<std::uint8_t> Bytes(std::size_t n) const {
    std::vector<std::uint8_t> bytes;
    for (const FrameBytes& f : data_.effects[n]) {
      bytes.push_back(static_cast<std::uint8_t>(f.a));
      bytes.push_back(static_cast<std::uint8_t>(f.b));
      if (c_.noise) bytes.push_back(static_cast<std::uint8_t>(f.noise));
    }
    bytes.push_back(0xFF);
    return bytes;
  }
  const std::vector<preview::ChipFrame>& Rendered(std::size_t n) {
    auto [it, added] = rendered_.try_emplace(n);
    if (added) it->second = preview::DecodeFrames(Bytes(n), c_.noise);
    return it->second;
  }
  std::size_t PlayedFrames(std::size_t n) const {
    return preview::PlayedFrameCount(Bytes(n), c_.noise);
  }

  const Combination& c_;
  EffectData& data_;
  std::unique_ptr<Rig> rig_;
  std::vector<Voice> voices_;
  long starts_ = 0;
  int rig7_ = 0;  // register 7 as the writes of the current call have left it so far
  std::map<std::size_t, std::vector<preview::ChipFrame>> rendered_;
};

// Plays every effect of `data`, each started when a channel falls silent, until all
// have ended; the frame calls' T-states go to `timing`.
void PlayAll(const Combination& c, EffectData& data, std::uint8_t mixer, Timing& timing) {
  Session session(c, data, mixer);
  std::size_t next = 0;
  const std::size_t channels = ChannelsOf(c.channels).size();
  for (; next < data.effects.size() && next < channels; ++next) session.Start(next);
  for (int calls = 0; session.AnyPlaying() && calls < 100000; ++calls) {
    const std::size_t ended = session.Frame(&timing).size();
    for (std::size_t i = 0; i < ended && next < data.effects.size(); ++i) session.Start(next++);
  }
  EXPECT_EQ(next, data.effects.size());
  EXPECT_FALSE(session.AnyPlaying());
  session.Frame();  // idle
}

// Every channel of the set takes, in the same call, one of the longest paths of a frame
// call or none: worst.fx's effects meet their end mark ("Fin"), turn noise on ("Ruido")
// or off ("Tono") in their fourth call; an idle channel is started and stopped.
void PlayWorstPaths(const Combination& c, EffectData& data, std::uint8_t mixer, Timing& timing) {
  const std::vector<int> channels = ChannelsOf(c.channels);
  int combinations = 1;
  for (std::size_t i = 0; i < channels.size(); ++i) combinations *= 4;
  for (int pick = 1; pick < combinations; ++pick) {
    Session session(c, data, mixer);
    std::vector<int> idle;
    for (std::size_t i = 0, rest = static_cast<std::size_t>(pick); i < channels.size();
         ++i, rest /= 4) {
      session.Start(rest % 4 == 0 ? 0 : rest % 4 - 1);
      if (rest % 4 == 0) idle.push_back(channels[i]);
    }
    for (int channel : idle) session.Stop(channel);
    for (int call = 0; call < 4; ++call) session.Frame(&timing);
    session.Stop();
  }
}

// The README's table of frame-call T-states and sizes, by machine, channel count and
// frame bytes: {worst, typical with one channel playing, with all, code bytes}.
std::map<std::string, std::array<long, 4>> ReadmeCycleTable() {
  std::map<std::string, std::array<long, 4>> table;
  std::istringstream readme(ReadFileBytes(FX_SOURCE_DIR "/README.md"));
  std::string line;
  while (std::getline(readme, line)) {
    if (!line.starts_with("| msx |") && !line.starts_with("| spectrum |") &&
        !line.starts_with("| cpc |"))
      continue;
    std::vector<std::string> cells;
    std::istringstream row(line);
    std::string cell;
    while (std::getline(row, cell, '|')) {
      const auto from = cell.find_first_not_of(' '), to = cell.find_last_not_of(' ');
      if (from != std::string::npos) cells.push_back(cell.substr(from, to - from + 1));
    }
    if (cells.size() != 7) continue;
    table[cells[0] + "/" + cells[1] + "/" + cells[2]] = {std::stol(cells[3]), std::stol(cells[4]),
                                                         std::stol(cells[5]), std::stol(cells[6])};
  }
  return table;
}

class PlayerOnZ80 : public ::testing::TestWithParam<Combination> {
 protected:
  void SetUp() override {
    const Combination& c = GetParam();
    options_.syntax = assembly::DefaultSyntax(c.dialect);
    options_.machine = c.machine;
    options_.channels = c.channels;
    options_.noise = c.noise;
    if (c.ram) options_.ram = kPlayerRam;

    // The routine alone, as --player-only writes it: its size.
    player_ = BuildWithCli(dir_, "player", c, "--player-only");
    ASSERT_EQ(player_.error, "");
    // The same routine as the module writes it.
    const std::string source = ReadFileBytes(dir_.File("player.src"));
    EXPECT_EQ(source, PlayerSource(options_));
  }

  TempFolder dir_;
  PlayerOptions options_;
  Image player_;
};

const std::string kFiles[] = {FX_EXAMPLES "/demo.fx", FX_FIXTURES "/player/edges.fx",
                              FX_FIXTURES "/player/long.fx", FX_FIXTURES "/preview/varied.fx"};

TEST_P(PlayerOnZ80, PlaysEveryEffectAsItsBytesSay) {
  const Combination& c = GetParam();
  Timing timing;
  for (const std::string& file : kFiles) {
    EffectData data = AssembleEffects(dir_, file, c);
    // Both states of the channels' mixer bits and of every other bit.
    for (std::uint8_t mixer : {std::uint8_t{0xB8}, std::uint8_t{0x47}})
      PlayAll(c, data, mixer, timing);
  }
  EffectData worst = AssembleEffects(dir_, FX_FIXTURES "/player/worst.fx", c);
  for (std::uint8_t mixer : {std::uint8_t{0xB8}, std::uint8_t{0x47}})
    PlayWorstPaths(c, worst, mixer, timing);
  const long one = Timing::Median(timing.one), all = Timing::Median(timing.all);
  const bool inside = c.dialect == Dialect::kClassic && !c.ram;
  const int ram = PlayerRamBytes(c.channels);
  const std::size_t size = player_.bytes.size() - (inside ? static_cast<std::size_t>(ram) : 0);
  RecordProperty("worst_frame_tstates", static_cast<int>(timing.worst));
  RecordProperty("typical_frame_tstates_one", static_cast<int>(one));
  RecordProperty("typical_frame_tstates_all", static_cast<int>(all));
  RecordProperty("code_bytes", static_cast<int>(size));
  std::printf(
      "%s: frame call worst %ld T-states, typical %ld with one channel playing, %ld with all, "
      "at an end mark %ld; code %zu bytes + %d of data\n",
      NameOf(c).c_str(), timing.worst, one, all, timing.worstEnd, size, ram);
  // The README's figures hold for every set of one, two and three channels.
  const std::size_t count = ChannelsOf(c.channels).size();
  const std::string key = std::string(kMachines[static_cast<int>(c.machine)]) + "/" +
                          std::to_string(count) + "/" + (c.noise ? "3 bytes (noise)" : "2 bytes");
  const auto table = ReadmeCycleTable();
  ASSERT_EQ(table.count(key), 1u) << key;
  EXPECT_EQ(timing.worst, table.at(key)[0]) << key << ": worst";
  EXPECT_EQ(one, table.at(key)[1]) << key << ": typical, one channel";
  EXPECT_EQ(all, table.at(key)[2]) << key << ": typical, all channels";
  EXPECT_EQ(static_cast<long>(size), table.at(key)[3]) << key << ": code bytes";
}

TEST_P(PlayerOnZ80, FirstByteFFEndsTheEffect) {
  // "Corte": its second frame has tone 511, whose low byte is $FF.
  EffectData data = AssembleEffects(dir_, FX_FIXTURES "/player/edges.fx", GetParam());
  ASSERT_EQ(data.effects[2].size(), 3u);
  ASSERT_EQ(data.effects[2][1].a, 0xFF);
  Session session(GetParam(), data, 0xB8);
  session.Start(2);
  EXPECT_EQ(session.Frame(), std::vector<std::size_t>());
  EXPECT_EQ(session.Frame(), std::vector<std::size_t>({2}));
  // An effect without frames ends on the first call.
  session.Start(1);
  EXPECT_EQ(session.Frame(), std::vector<std::size_t>({1}));
}

TEST_P(PlayerOnZ80, StopSilencesPutsTheMixerBackAndIdles) {
  const Combination& c = GetParam();
  EffectData data = AssembleEffects(dir_, FX_EXAMPLES "/demo.fx", c);
  const std::vector<int> channels = ChannelsOf(c.channels);
  for (std::uint8_t mixer : {std::uint8_t{0xB8}, std::uint8_t{0x47}}) {
    // Every channel of the set alone, then all of them at once.
    for (int which : channels) {
      Session session(c, data, mixer);
      for (std::size_t k = 0; k < channels.size(); ++k) session.Start(1);
      session.Frame();
      session.Frame();
      session.Stop(which);
      session.Frame();
      session.Stop();
      session.Frame();  // idle: no port touched
      // A new start plays from the effect's first frame.
      session.Start(1);
      session.Frame();
      EXPECT_EQ(session.rig().Register(2 * channels[0]), data.effects[1][0].a);
    }
  }
}

// The start and stop calls touch the chip with interrupts off and leave them as found.
TEST_P(PlayerOnZ80, StartAndStopLeaveInterruptsAsFound) {
  const Combination& c = GetParam();
  EffectData data = AssembleEffects(dir_, FX_EXAMPLES "/demo.fx", c);
  auto rig = MakeRig(c, data);
  rig->ResetChip(0xB8);
  const int first = ChannelsOf(c.channels)[0];
  const std::string stopOne = std::string("STOP_") + static_cast<char>('A' + first);
  for (bool on : {false, true}) {
    for (const char* name : {"INIT", "START", "START_PRIORITY", "STOP", stopOne.c_str()}) {
      // A start on a silent channel reads the chip, the others write to a playing one.
      const bool start = std::string(name).starts_with("START");
      ASSERT_GE(rig->Call(data.labels[start ? "STOP" : "START"], data.addresses[1]), 0);
      EXPECT_GE(rig->Call(data.labels[name], data.addresses[1], 0, on), 0) << name;
      EXPECT_EQ(rig->InterruptsOn(), on) << name;
      EXPECT_GT(rig->PortAccesses(), 0) << name;
      EXPECT_EQ(rig->PortAccessesWithInterrupts(), 0) << name;
    }
  }
  EXPECT_EQ(rig->Faults(), std::vector<std::string>());
}

// Which channel a start takes, or whether it is refused: one step per line, on a long
// effect so that nothing ends while the case runs.
struct StartStep {
  char call;     // 'p': START_PRIORITY, 's': START, 'A'-'C': that channel's stop
  int priority;  // for 'p'
  int channel;   // the bit START returns (0: refused)
};

struct ChoiceCase {
  const char* name;
  ChannelSet channels;
  std::vector<StartStep> steps;
};

const ChoiceCase kChoiceCases[] = {
    {"one channel: lower refused, equal taken, plain always",
     4,
     {{'p', 5, 4}, {'p', 4, 0}, {'p', 5, 4}, {'s', 0, 4}, {'p', 0, 4}, {'p', 9, 4}, {'s', 0, 4}}},
    {"silent channels first, in order", 7, {{'p', 9, 1}, {'p', 0, 2}, {'s', 0, 4}}},
    {"all busy: lower refused, equal takes the oldest",
     7,
     {{'p', 2, 1},
      {'p', 2, 2},
      {'p', 2, 4},
      {'p', 1, 0},
      {'p', 2, 1},
      {'p', 2, 2},
      {'p', 2, 4},
      {'p', 2, 1}}},
    {"all busy: the lowest priority goes first",
     7,
     {{'p', 3, 1}, {'p', 1, 2}, {'p', 1, 4}, {'p', 1, 2}, {'p', 1, 4}, {'p', 0, 0}, {'p', 2, 2}}},
    {"plain START replaces the lowest, oldest",
     7,
     {{'p', 3, 1}, {'p', 5, 2}, {'p', 4, 4}, {'s', 0, 1}, {'s', 0, 1}}},
    {"a stopped channel is silent again",
     7,
     {{'p', 9, 1},
      {'p', 9, 2},
      {'p', 9, 4},
      {'p', 0, 0},
      {'B', 0, 0},
      {'p', 0, 2},
      {'p', 0, 2},
      {'p', 8, 2},
      {'p', 7, 0}}},
    {"a set without A", 6, {{'p', 1, 2}, {'p', 1, 4}, {'p', 1, 2}, {'s', 0, 4}}},
    {"two channels", 5, {{'s', 0, 1}, {'s', 0, 4}, {'p', 0, 1}, {'C', 0, 0}, {'p', 0, 4}}},
};

TEST(PlayerChoice, StartsTakeChannelsByPriorityAndAge) {
  TempFolder dir;
  for (const ChoiceCase& test : kChoiceCases) {
    for (Machine machine : {Machine::kMsx, Machine::kCpc}) {
      const Combination c = {machine, Dialect::kClassic, true, test.channels};
      EffectData data = AssembleEffects(dir, FX_FIXTURES "/player/long.fx", c);
      const std::size_t longest = 0;
      ASSERT_GT(data.effects[longest].size(), test.steps.size() + 2);
      Session session(c, data, 0xB8);
      for (std::size_t i = 0; i < test.steps.size(); ++i) {
        const StartStep& step = test.steps[i];
        SCOPED_TRACE(std::string(test.name) + ", step " + std::to_string(i));
        if (step.call >= 'A' && step.call <= 'C') {
          session.Stop(step.call - 'A');
        } else {
          const int got = session.Start(
              longest, step.call == 'p' ? std::optional<int>(step.priority) : std::nullopt);
          EXPECT_EQ(got, step.channel);
        }
        session.Frame();
      }
    }
  }
}

// The interrupt examples of the README, one per machine and syntax, in their order.
struct ReadmeExample {
  Machine machine;
  Dialect dialect;
  std::string text;
};

std::vector<ReadmeExample> ReadmeExamples() {
  const std::string readme = ReadFileBytes(FX_SOURCE_DIR "/README.md");
  const std::size_t from = readme.find("### Calling it from the interrupt");
  std::istringstream section(readme.substr(from, readme.find("\n## ", from) - from));
  std::vector<ReadmeExample> examples;
  std::string line;
  bool inBlock = false;
  while (std::getline(section, line)) {
    if (inBlock && (line.starts_with("    ") || line.empty())) {
      if (!line.empty()) examples.back().text += line.substr(4) + "\n";
      continue;
    }
    inBlock = false;
    const bool classic = line.ends_with("Classic:"), sdas = line.ends_with("sdas:");
    if (!classic && !sdas) continue;
    const auto machine = static_cast<Machine>(examples.size() / 2);
    examples.push_back({machine, classic ? Dialect::kClassic : Dialect::kSdas, ""});
    inBlock = true;
  }
  return examples;
}

// Each example assembles with the assemblers of its syntax, with the data and a routine
// in ROM, and does what it says on the emulated machine: installs itself, plays a frame
// per interrupt and, on the MSX, calls the hook that was there before.
TEST(PlayerExamples, ReadmeExamplesAssembleAndRun) {
  const std::vector<ReadmeExample> examples = ReadmeExamples();
  ASSERT_EQ(examples.size(), 6u);
  TempFolder dir;
  for (const ReadmeExample& example : examples) {
    const Combination c = {example.machine, example.dialect, true, kChannelC};
    const std::string name = NameOf(c);
    SCOPED_TRACE(name);
    const std::string cli = dir.File(name + ".src"), log = dir.File(name + ".log");
    ASSERT_TRUE(RunTool(
        CliCommand(c) + " --player-ram 0xE010 --player -o " + cli + " " + FX_EXAMPLES "/demo.fx",
        log))
        << ReadFileBytes(log);
    const bool sdas = example.dialect == Dialect::kSdas;
    const std::string source = (sdas ? "\t.area _CODE\n" : "") + example.text + ReadFileBytes(cli);
    Image image =
        sdas ? AssembleSdas(dir, name, source) : AssembleClassic(dir, name, source, kPlayerBase);
    ASSERT_EQ(image.error, "") << source;
    if (!sdas) {
      // z80asm builds the same bytes.
      const std::string path = dir.File(name + ".z80"), bin = dir.File(name + ".bin");
      WriteFileBytes(path, "\tORG " + std::to_string(kPlayerBase) + "\n" + source);
      ASSERT_TRUE(RunTool(std::string(FX_Z80ASM) + " -o " + bin + " " + path, log))
          << ReadFileBytes(log);
      const std::string bytes = ReadFileBytes(bin);
      EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), image.bytes);
    }
    const auto symbol = [&](const std::string& label) {
      EXPECT_EQ(image.symbols.count(label), 1u) << label;
      return image.symbols[label];
    };
    Rig rig(example.machine);
    rig.Load(image);
    rig.AllowWrites(0xE010, static_cast<std::size_t>(PlayerRamBytes(kChannelC)));
    rig.ResetChip(0xB8);
    ASSERT_GE(rig.Call(symbol("EFECTO_INIT")), 0);
    ASSERT_GE(rig.Call(symbol("EFECTO_START"), symbol("EFECTO1")), 0);
    // What the first frame of EFECTO1 writes, as the routine's own call does it.
    std::vector<ChipWrite> frame;
    switch (example.machine) {
      case Machine::kMsx: {
        // The previous hook: JP to a routine that keeps A at 9F80h and returns.
        const std::uint8_t old[] = {0xC3, 0x00, 0x9F, 0xC9, 0xC9};
        const std::uint8_t keep[] = {0x32, 0x80, 0x9F, 0xC9};
        rig.Load({std::vector<std::uint8_t>(std::begin(old), std::end(old)), 0xFD9F, {}, {}});
        rig.Load({std::vector<std::uint8_t>(std::begin(keep), std::end(keep)), 0x9F00, {}, {}});
        rig.AllowWrites(0xFD9F, 5);
        rig.AllowWrites(0xE000, 5);
        rig.AllowWrites(0x9F80, 1);
        ASSERT_GE(rig.Call(symbol("HookInstall")), 0);
        EXPECT_TRUE(rig.InterruptsOn());
        for (std::uint16_t i = 0; i < 5; ++i) EXPECT_EQ(rig.Peek(0xE000 + i), old[i]);
        EXPECT_EQ(rig.Peek(0xFD9F), 0xC3);
        EXPECT_EQ(rig.Peek(0xFDA0) | rig.Peek(0xFDA1) << 8, symbol("FrameHook"));
        // The BIOS calls H.TIMI with the VDP status in A.
        ASSERT_GE(rig.Call(0xFD9F, 0, 0x9C), 0);
        EXPECT_EQ(rig.Peek(0x9F80), 0x9C) << "the previous hook ran, with A as the BIOS gave it";
        break;
      }
      case Machine::kSpectrum: {
        rig.AllowWrites(0xFDFD, 3);
        rig.AllowWrites(0xFE00, 257);
        ASSERT_GE(rig.Call(symbol("ImInstall"), 0, 0, true), 0);
        EXPECT_TRUE(rig.InterruptsOn());
        EXPECT_EQ(rig.Reg(regIM), 2);
        // Any byte on the bus in IM 2 leads through the table to the handler.
        const int vector = rig.Reg(regI) << 8 | 0xA7;
        const int target = rig.Peek(static_cast<std::uint16_t>(vector)) |
                           rig.Peek(static_cast<std::uint16_t>(vector + 1)) << 8;
        EXPECT_EQ(target, 0xFDFD);
        EXPECT_EQ(rig.Peek(0xFDFD), 0xC3);
        EXPECT_EQ(rig.Peek(0xFDFE) | rig.Peek(0xFDFF) << 8, symbol("Interrupt"));
        ASSERT_GE(rig.Call(symbol("Interrupt")), 0);
        EXPECT_TRUE(rig.InterruptsOn());
        break;
      }
      case Machine::kCpc: {
        // The firmware's KL NEW FRAME FLY, stood in for by one that keeps its registers.
        const std::uint8_t firmware[] = {0x22, 0x80, 0x9F, 0xED, 0x53, 0x82,
                                         0x9F, 0xED, 0x43, 0x84, 0x9F, 0xC9};
        rig.Load(
            {std::vector<std::uint8_t>(std::begin(firmware), std::end(firmware)), 0xBCD7, {}, {}});
        rig.AllowWrites(0x9F80, 6);
        ASSERT_GE(rig.Call(symbol("FrameInstall")), 0);
        EXPECT_EQ(rig.Peek(0x9F82) | rig.Peek(0x9F83) << 8, symbol("EFECTO_FRAME"));
        EXPECT_EQ(rig.Peek(0x9F85), 0xC1);  // B: express, asynchronous, near address
        EXPECT_EQ(rig.Peek(0x9F84), 0);
        EXPECT_EQ(rig.Peek(0x9F80) | rig.Peek(0x9F81) << 8, symbol("FrameBlock"));
        // The event calls the routine itself.
        ASSERT_GE(rig.Call(symbol("EFECTO_FRAME")), 0);
        break;
      }
    }
    // One frame of EFECTO1 went to the chip.
    EXPECT_EQ(rig.Register(4), rig.Peek(symbol("EFECTO1")));
    EXPECT_EQ(rig.Register(10), rig.Peek(symbol("EFECTO1") + 1) & 0x0F);
    EXPECT_EQ(rig.Faults(), std::vector<std::string>());
  }
}

constexpr std::uint16_t kImage = 0xD100;  // --player-buffer

// The register-buffer form against a stand-in music routine that writes the whole image
// before every frame call: channels without an effect keep the music's registers, those
// with one get the effect's frame and mixer bits, an end mark silences the channel and
// gives back the mixer bits it had at the start; SEND writes the image to the chip (the
// MSX's port bits kept, register 13 only below 80h), and only SEND touches the ports.
TEST(PlayerBuffer, MusicPassesThroughAndEffectsOverride) {
  TempFolder dir;
  for (Machine machine : {Machine::kMsx, Machine::kSpectrum, Machine::kCpc})
    for (Dialect dialect : {Dialect::kClassic, Dialect::kSdas})
      for (ChannelSet set : {kChannelC, ChannelSet{7}}) {
        const Combination c = {machine, dialect, true, set};
        SCOPED_TRACE(NameOf(c));
        EffectData data = AssembleEffects(dir, FX_EXAMPLES "/demo.fx", c, "--player-buffer 0xD100");
        ASSERT_EQ(data.image.error, "");
        const std::uint16_t send =
            data.image.symbols[PlayerLabel(assembly::DefaultSyntax(dialect), "SEND")];
        ASSERT_NE(send, 0);
        std::unique_ptr<Rig> rig = MakeRig(c, data);
        rig->AllowWrites(kImage, 14);
        rig->ResetChip(0xB8);
        const std::uint16_t playingAt =
            dialect == Dialect::kSdas ? kDataArea : data.labels["PLAYING"];
        struct Voice {
          int channel;
          bool playing = false;
          std::size_t effect = 0, frame = 0;
          int saved = 0, started = 0;
        };
        std::vector<Voice> voices;
        for (int ch : ChannelsOf(set)) voices.push_back({ch});
        const auto own = [](int ch) { return (1 << ch) | (8 << ch); };
        std::array<std::uint8_t, 14> image{};
        ASSERT_GE(rig->Call(data.labels["INIT"]), 0);
        EXPECT_EQ(rig->PortAccesses(), 0);
        unsigned seed = 12345;
        int starts = 0;
        for (int frame = 0; frame < 90; ++frame) {
          // The music's registers for this frame.
          for (int r = 0; r < 14; ++r) {
            seed = seed * 1103515245u + 12345u;
            image[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(seed >> 16);
            rig->Poke(static_cast<std::uint16_t>(kImage + r), image[static_cast<std::size_t>(r)]);
          }
          if (frame % 5 == 0) {
            const std::size_t effect = static_cast<std::size_t>(frame / 5) % data.effects.size();
            Voice* chosen = nullptr;
            for (Voice& v : voices)
              if (!v.playing && chosen == nullptr) chosen = &v;
            if (chosen == nullptr)
              for (Voice& v : voices)
                if (chosen == nullptr || v.started < chosen->started) chosen = &v;
            ASSERT_GE(rig->Call(data.labels["START"], data.addresses[effect]), 0);
            EXPECT_EQ(rig->A(), 1 << chosen->channel) << "frame " << frame;
            EXPECT_EQ(rig->PortAccesses(), 0);
            if (!chosen->playing) chosen->saved = image[7] & own(chosen->channel);
            *chosen = {chosen->channel, true, effect, 0, chosen->saved, ++starts};
          }
          // What FRAME must make of the music's image.
          for (Voice& v : voices) {
            if (!v.playing) continue;
            const std::vector<FrameBytes>& frames = data.effects[v.effect];
            const auto ch = static_cast<std::size_t>(v.channel);
            if (v.frame == frames.size() || frames[v.frame].a == 0xFF) {
              image[8 + ch] = 0;
              image[7] = static_cast<std::uint8_t>((image[7] & ~own(v.channel)) | v.saved);
              v.playing = false;
              continue;
            }
            const FrameBytes& f = frames[v.frame++];
            image[2 * ch] = static_cast<std::uint8_t>(f.a);
            image[2 * ch + 1] = static_cast<std::uint8_t>(f.b >> 4);
            image[8 + ch] = static_cast<std::uint8_t>(f.b & 0x0F);
            if (f.noise != 0) image[6] = static_cast<std::uint8_t>(f.noise);
            image[7] = static_cast<std::uint8_t>((image[7] & ~own(v.channel)) |
                                                 (f.noise != 0 ? 0 : 8 << v.channel));
          }
          ASSERT_GE(rig->Call(data.labels["FRAME"]), 0);
          EXPECT_EQ(rig->PortAccesses(), 0);
          int playing = 0;
          for (const Voice& v : voices) playing |= v.playing ? 1 << v.channel : 0;
          EXPECT_EQ(rig->Peek(playingAt), playing) << "frame " << frame;
          for (int r = 0; r < 14; ++r)
            EXPECT_EQ(rig->Peek(static_cast<std::uint16_t>(kImage + r)),
                      image[static_cast<std::size_t>(r)])
                << "frame " << frame << ", register " << r;
          // SEND: the image to the chip.
          const int mixerBefore = rig->Register(7), envelopeBefore = rig->Register(13);
          ASSERT_GE(rig->Call(send), 0);
          for (int r = 0; r < 13; ++r) {
            const auto at = static_cast<std::size_t>(r);
            int expected = image[at] & kRegisterMask[at];
            if (r == 7 && machine == Machine::kMsx)
              expected = (mixerBefore & 0xC0) | (image[7] & 0x3F);
            EXPECT_EQ(rig->Register(r), expected) << "frame " << frame << ", register " << r;
          }
          EXPECT_EQ(rig->Register(13), image[13] < 0x80 ? image[13] & 0x0F : envelopeBefore);
        }
        EXPECT_EQ(rig->Faults(), std::vector<std::string>());
      }
}

// The start-up of the C programs below: RST 38h goes to on_interrupt, and checkpoint is
// a RET that the test watches for.
constexpr const char* kCrt0 = R"(	.module crt0
	.globl _on_interrupt
	.area _HEADER (ABS)
	.org 0x0038
	jp _on_interrupt
	.area _CODE
_checkpoint::
	ret
	.area _INITIALIZER
	.area _GSINIT
	.area _GSFINAL
	.area _DATA
	.area _INITIALIZED
	.area _BSEG
	.area _BSS
	.area _HEAP
)";

// A C program that calls every entry point, as SDCC's default convention and the
// header's __z88dk_fastcall forms pass arguments and results; checkpoint() lets the test
// look at the chip after each step. Channels A, B, C; demo.fx's effects 0 (2 frames),
// 1 (4), 2 (3).
constexpr const char* kCProgram = R"(#include "sfx.h"
void checkpoint(void);
unsigned char got[8];
void on_interrupt(void) __critical __interrupt(0) { SFX_FRAME(); }
int main(void) {
  SFX_INIT();
  checkpoint();
  got[0] = SFX_START(SFX0);
  checkpoint();
  got[1] = SFX_START_PRIORITY(SFX1, 9);
  checkpoint();
  got[2] = SFX_START_PRIORITY(SFX2, 5);
  got[3] = SFX_START_PRIORITY(SFX0, 7); /* every channel plays: A has priority 0 */
  got[4] = SFX_START_PRIORITY(SFX1, 4); /* refused: the lowest now is C's 5 */
  checkpoint();
  SFX_FRAME();
  checkpoint();
  __asm__("ei");
  while (SFX_PLAYING) {
  }
  __asm__("di");
  checkpoint();
  got[5] = SFX_START(SFX1);
  SFX_STOP_B();
  SFX_STOP_A();
  checkpoint();
  got[6] = SFX_START(SFX2);
  SFX_STOP();
  checkpoint();
  got[7] = SFX_PLAYING;
  return 0;
}
)";

// A C program built by sdcc and linked by sdldz80 with the data (--format c) and the
// routine (--player-only --syntax sdas --label-prefix _SFX), its prototypes from
// --format h --player: image and symbols, or the tools' complaint.
Image BuildC(const TempFolder& dir, const std::string& name, Machine machine,
             const std::string& program) {
  Image image;
  const std::string cli = std::string(FX_CLI) + " --machine " +
                          kMachines[static_cast<int>(machine)] + " --channel abc ";
  const std::string demo = FX_EXAMPLES "/demo.fx", log = dir.File(name + ".log");
  const std::string in = "cd " + dir.File("") + " && ";
  WriteFileBytes(dir.File("crt0.s"), kCrt0);
  WriteFileBytes(dir.File(name + ".c"), program);
  const std::string steps[] = {
      cli + "-q --format h --player --label-prefix SFX -o " + dir.File("sfx.h") + " " + demo,
      std::string(FX_CLI) + " -q --format c --label-prefix SFX -o " + dir.File("sfx.c") + " " +
          demo,
      cli + "--player-only --syntax sdas --label-prefix _SFX -o " + dir.File("player.s"),
      in + FX_SDASZ80 + " -o crt0.rel crt0.s",
      in + FX_SDASZ80 + " -o player.rel player.s",
      in + FX_SDCC + " -mz80 --std-c11 -c sfx.c",
      in + FX_SDCC + " -mz80 --std-c11 -c " + name + ".c",
      in + FX_SDCC + " -mz80 --no-std-crt0 --code-loc 0x8000 --data-loc 0xC000 -o " + name +
          ".ihx crt0.rel " + name + ".rel sfx.rel player.rel",
  };
  for (const std::string& step : steps) {
    if (!RunTool(step, log)) {
      image.error = step + ": " + ReadFileBytes(log);
      return image;
    }
    // sdcc says what it dislikes and goes on.
    if (ReadFileBytes(log).find("warning") != std::string::npos) {
      image.error = step + ": " + ReadFileBytes(log);
      return image;
    }
  }
  ReadIntelHex(ReadFileBytes(dir.File(name + ".ihx")), image);
  std::istringstream map(ReadFileBytes(dir.File(name + ".map")));
  std::string line;
  while (std::getline(map, line)) {
    std::istringstream fields(line);
    std::string value, label;
    if (fields >> value >> label && value.size() == 8 &&
        value.find_first_not_of("0123456789ABCDEF") == std::string::npos)
      image.symbols[label] = static_cast<std::uint16_t>(std::stoul(value, nullptr, 16));
  }
  return image;
}

// The chip and PLAYING at one checkpoint.
struct Checkpoint {
  std::array<std::uint8_t, 16> chip;
  std::uint8_t playing;
  int ix, iy;
};

// The C program on each machine: every call gives what it should and does what it should
// to the chip, FRAME runs from the interrupt, IX and IY (SDCC's) stay, main returns.
TEST(PlayerFromC, EveryEntryPointCalledFromC) {
  TempFolder dir;
  for (Machine machine : {Machine::kMsx, Machine::kSpectrum, Machine::kCpc}) {
    SCOPED_TRACE(kMachines[static_cast<int>(machine)]);
    const Image image = BuildC(dir, "calls", machine, kCProgram);
    ASSERT_EQ(image.error, "");
    const auto symbol = [&](const std::string& label) {
      EXPECT_EQ(image.symbols.count(label), 1u) << label;
      return image.symbols.count(label) ? image.symbols.at(label) : std::uint16_t{0};
    };
    Rig rig(machine);
    rig.Load(image);
    rig.AllowWrites(0xC000, 0x100);         // _DATA: the program's and the player's
    rig.AllowWrites(kStackTop - 256, 256);  // the program's stack
    rig.ResetChip(0xB8);
    std::vector<Checkpoint> seen;
    const std::uint16_t checkpoint = symbol("_checkpoint"), playing = symbol("_SFX_PLAYING");
    ASSERT_TRUE(rig.Run(symbol("_main"), 500000, 5000, [&](std::uint16_t pc) {
      if (pc != checkpoint) return;
      Checkpoint& c = seen.emplace_back();
      for (int r = 0; r < 16; ++r) c.chip[static_cast<std::size_t>(r)] = rig.Register(r);
      c.playing = rig.Peek(playing);
      c.ix = rig.Reg(regIX);
      c.iy = rig.Reg(regIY);
    })) << "main did not return to its caller";
    EXPECT_EQ(rig.Faults(), std::vector<std::string>());
    ASSERT_EQ(seen.size(), 8u);
    const std::uint16_t got = symbol("_got");
    const std::uint8_t expectedGot[8] = {1, 2, 4, 1, 0, 1, 1, 0};
    for (std::uint16_t i = 0; i < 8; ++i)
      EXPECT_EQ(rig.Peek(static_cast<std::uint16_t>(got + i)), expectedGot[i])
          << "got[" << i << "]";
    const std::uint8_t expectedPlaying[8] = {0, 1, 3, 7, 7, 0, 0, 0};
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].playing, expectedPlaying[i]) << "checkpoint " << i;
      EXPECT_EQ(seen[i].ix, 0x5AA5) << "checkpoint " << i;
      EXPECT_EQ(seen[i].iy, 0x5AA5) << "checkpoint " << i;
    }
    // INIT silenced the three channels; the frame call wrote each channel's first frame
    // (A restarted with effect 0, B effect 1, C effect 2).
    for (int r : {8, 9, 10}) EXPECT_EQ(seen[0].chip[static_cast<std::size_t>(r)], 0) << r;
    const char* effects[3] = {"_SFX0", "_SFX1", "_SFX2"};
    for (int ch = 0; ch < 3; ++ch) {
      const std::uint16_t at = symbol(effects[ch]);
      const auto& chip = seen[4].chip;
      EXPECT_EQ(chip[static_cast<std::size_t>(2 * ch)], rig.Peek(at)) << ch;
      EXPECT_EQ(chip[static_cast<std::size_t>(2 * ch + 1)], rig.Peek(at + 1) >> 4) << ch;
      EXPECT_EQ(chip[static_cast<std::size_t>(8 + ch)], rig.Peek(at + 1) & 0x0F) << ch;
    }
    // Played out from the interrupt, stopped: silent, the mixer as it was.
    for (std::size_t i : {5u, 6u, 7u}) {
      for (int r : {8, 9, 10}) EXPECT_EQ(seen[i].chip[static_cast<std::size_t>(r)], 0) << i;
      EXPECT_EQ(seen[i].chip[7], 0xB8) << "checkpoint " << i;
    }
  }
}

// The README's main.c, built as the README says, plays to its end and returns.
TEST(PlayerFromC, ReadmeExampleRuns) {
  const std::string readme = ReadFileBytes(FX_SOURCE_DIR "/README.md");
  const std::size_t section = readme.find("### Calling it from C");
  ASSERT_NE(section, std::string::npos);
  std::istringstream lines(readme.substr(readme.find("    #include \"sfx.h\"", section)));
  std::string line, program;
  while (std::getline(lines, line) && (line.empty() || line.starts_with("    ")))
    if (!line.empty() || !program.empty()) program += (line.empty() ? "" : line.substr(4)) + "\n";
  ASSERT_NE(program.find("int main(void)"), std::string::npos) << program;
  TempFolder dir;
  const Image image = BuildC(dir, "main", Machine::kMsx, program);
  ASSERT_EQ(image.error, "");
  Rig rig(Machine::kMsx);
  rig.Load(image);
  rig.AllowWrites(0xC000, 0x100);
  rig.AllowWrites(kStackTop - 256, 256);
  rig.ResetChip(0xB8);
  ASSERT_TRUE(rig.Run(image.symbols.at("_main"), 500000, 5000, [](std::uint16_t) {}));
  EXPECT_EQ(rig.Peek(image.symbols.at("_SFX_PLAYING")), 0);
  for (int r : {8, 9, 10}) EXPECT_EQ(rig.Register(r), 0) << r;
  EXPECT_EQ(rig.Register(7), 0xB8);
  EXPECT_EQ(rig.Faults(), std::vector<std::string>());
}

// The header compiles as C11 in sdcc and, as a syntax check, in gcc (C89 to C11) and g++.
TEST(PlayerFromC, HeaderCompilesClean) {
  TempFolder dir;
  const std::string log = dir.File("log");
  // The register-buffer form declares SEND too.
  for (const auto& [channels, buffer] :
       {std::pair<const char*, bool>{"c", false}, {"abc", false}, {"abc", true}}) {
    ASSERT_TRUE(RunTool(std::string(FX_CLI) + " --player-only --format h --machine cpc --channel " +
                            channels + (buffer ? " --player-buffer 0xD100" : "") +
                            " --label-prefix SFX -o " + dir.File("sfx.h"),
                        log))
        << ReadFileBytes(log);
    WriteFileBytes(dir.File("use.c"),
                   std::string("#include \"sfx.h\"\n#include \"sfx.h\"\n"
                               "extern const unsigned char E[];\n"
                               "unsigned char use(void) {\n  SFX_INIT();\n  SFX_FRAME();\n") +
                       (buffer ? "  SFX_SEND();\n" : "") +
                       "  if (SFX_PLAYING) SFX_STOP();\n"
                       "  return SFX_START(E) | SFX_START_PRIORITY(E, 3);\n}\n");
    const std::string in = "cd " + dir.File("") + " && ";
    for (const std::string& compile :
         {in + FX_SDCC + " -mz80 --std-c11 -c use.c",
          in + FX_GCC + " -std=c89 -Wall -Wextra -Werror -pedantic -fsyntax-only use.c",
          in + FX_GCC + " -std=c11 -Wall -Wextra -Werror -pedantic -fsyntax-only use.c",
          in + FX_GCC + " -x c++ -std=c++17 -Wall -Wextra -Werror -pedantic -fsyntax-only use.c"}) {
      EXPECT_TRUE(RunTool(compile, log)) << compile << ": " << ReadFileBytes(log);
      EXPECT_EQ(ReadFileBytes(log), "") << compile;
    }
  }
}

// Pasmo takes every hex form and either line end, z80asm the forms it knows, and
// each gives the same code; the label prefix names every label.
TEST(PlayerSource, SyntaxChoicesGiveTheSameCode) {
  using assembly::HexStyle;
  using assembly::LineEnd;
  TempFolder dir;
  for (Machine machine : {Machine::kMsx, Machine::kSpectrum, Machine::kCpc}) {
    for (const auto& [noise, channels, ram] :
         {std::tuple<bool, ChannelSet, bool>{true, kChannelC, false},
          {false, kChannelC, false},
          {true, 7, true},
          {false, 3, true}}) {
      PlayerOptions options;
      options.machine = machine;
      options.noise = noise;
      options.channels = channels;
      if (ram) options.ram = 0xC000;
      const Image baseline = AssembleClassic(dir, "base", PlayerSource(options), kPlayerBase);
      ASSERT_EQ(baseline.error, "");
      for (HexStyle hex :
           {HexStyle::kDollar, HexStyle::kHash, HexStyle::kZeroX, HexStyle::kSuffixH}) {
        for (LineEnd end : {LineEnd::kCrLf, LineEnd::kLf}) {
          options.syntax.hex = hex;
          options.syntax.lineEnd = end;
          const std::string source = PlayerSource(options);
          for (std::size_t at = source.find('\n'); at != std::string::npos;
               at = source.find('\n', at + 1))
            EXPECT_EQ(at > 0 && source[at - 1] == '\r', end == LineEnd::kCrLf);
          const Image pasmo = AssembleClassic(dir, "variant", source, kPlayerBase);
          EXPECT_EQ(pasmo.error, "");
          EXPECT_EQ(pasmo.bytes, baseline.bytes) << static_cast<int>(hex);
          // z80asm reads "#FF" as something else.
          if (hex == HexStyle::kHash) continue;
          const std::string path = dir.File("z80asm.asm"), bin = dir.File("z80asm.bin");
          WriteFileBytes(path, "\tORG " + std::to_string(kPlayerBase) + "\n" + source);
          ASSERT_TRUE(RunTool(std::string(FX_Z80ASM) + " -o " + bin + " " + path, dir.File("log")))
              << ReadFileBytes(dir.File("log"));
          const std::string bytes = ReadFileBytes(bin);
          EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), baseline.bytes)
              << static_cast<int>(hex);
        }
      }
      // Without colons no label has one, EQU lines included (rasm refuses "NAME: EQU").
      options.syntax = assembly::DefaultSyntax(Dialect::kClassic);
      options.syntax.labelColon = false;
      const std::string bare = PlayerSource(options);
      for (std::size_t at = 0; at < bare.size(); at = bare.find('\n', at) + 1) {
        const std::string_view line(bare.data() + at, bare.find('\n', at) - at);
        if (line.empty() || line[0] == ';' || line[0] == '\t') continue;
        EXPECT_EQ(line.find(':'), std::string_view::npos) << line;
      }
      const Image pasmo = AssembleClassic(dir, "bare", bare, kPlayerBase);
      EXPECT_EQ(pasmo.error, "");
      EXPECT_EQ(pasmo.bytes, baseline.bytes);
    }
  }
  PlayerOptions options;
  options.syntax.labelPrefix = "SFX";
  const Image image = AssembleClassic(dir, "prefix", PlayerSource(options), kPlayerBase);
  for (const std::string& name : LabelNames(kChannelC))
    EXPECT_EQ(image.symbols.count("SFX_" + name), 1u) << name;
  for (const auto& [label, address] : image.symbols)
    EXPECT_TRUE(label.starts_with("SFX_")) << label;
}

TEST(PlayerOptions, MachineAndChannelNames) {
  EXPECT_EQ(ParseMachine("msx"), Machine::kMsx);
  EXPECT_EQ(ParseMachine("spectrum"), Machine::kSpectrum);
  EXPECT_EQ(ParseMachine("cpc"), Machine::kCpc);
  for (const char* wrong : {"", "MSX", "zx", "spectrum128", " msx"})
    EXPECT_EQ(ParseMachine(wrong), std::nullopt) << wrong;
  const std::pair<const char*, std::optional<ChannelSet>> channels[] = {{"a", 1},
                                                                        {"B", 2},
                                                                        {"c", 4},
                                                                        {"cb", 6},
                                                                        {"Ac", 5},
                                                                        {"abc", 7},
                                                                        {"bca", 7},
                                                                        {"", std::nullopt},
                                                                        {"d", std::nullopt},
                                                                        {"aa", std::nullopt},
                                                                        {"abca", std::nullopt},
                                                                        {" c", std::nullopt},
                                                                        {"a,b", std::nullopt}};
  for (const auto& [text, set] : channels) EXPECT_EQ(ParseChannels(text), set) << text;
}

std::vector<Combination> AllCombinations() {
  std::vector<Combination> all;
  for (Machine m : {Machine::kMsx, Machine::kSpectrum, Machine::kCpc})
    for (Dialect d : {Dialect::kClassic, Dialect::kSdas})
      for (bool noise : {true, false}) {
        for (ChannelSet set : {ChannelSet{1}, ChannelSet{2}, ChannelSet{4}, ChannelSet{7}})
          all.push_back({m, d, noise, set});
        // The routine in ROM, its variables elsewhere.
        all.push_back({m, d, noise, 4, true});
        all.push_back({m, d, noise, 6, true});
      }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Machines, PlayerOnZ80, ::testing::ValuesIn(AllCombinations()),
                         [](const ::testing::TestParamInfo<Combination>& param) {
                           return NameOf(param.param);
                         });

}  // namespace
}  // namespace fx::player
