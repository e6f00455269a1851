#include "player/player.hpp"

#include <gtest/gtest.h>
#include <z80ex/z80ex.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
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
                   " -b _DATA=" + std::to_string(kDataArea) + " " + ihx + " " + rel,
               log)) {
    image.error = ReadFileBytes(log);
    return image;
  }
  std::istringstream hex(ReadFileBytes(ihx));
  std::string record;
  while (hex >> record) {
    if (record.size() < 11 || record.substr(7, 2) != "00") continue;
    const auto count = std::stoul(record.substr(1, 2), nullptr, 16);
    const auto address = std::stoul(record.substr(3, 4), nullptr, 16);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = address - kPlayerBase + i;
      if (image.bytes.size() <= at) image.bytes.resize(at + 1);
      image.bytes[at] =
          static_cast<std::uint8_t>(std::stoul(record.substr(9 + 2 * i, 2), nullptr, 16));
    }
  }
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

  // Calls `address` with HL set; the T-states it took, or -1 when it did not return to
  // its caller with the stack as it found it.
  long Call(std::uint16_t address, std::uint16_t hl = 0) {
    writes_.clear();
    portAccesses_ = 0;
    z80ex_reset(cpu_);
    memory_[kReturnAddress] = 0x76;  // HALT, should the routine return there
    memory_[kStackTop - 1] = kReturnAddress >> 8;
    memory_[kStackTop - 2] = kReturnAddress & 0xFF;
    for (Z80_REG_T r : {regAF, regBC, regDE, regIX, regIY}) z80ex_set_reg(cpu_, r, 0x5AA5);
    z80ex_set_reg(cpu_, regHL, hl);
    z80ex_set_reg(cpu_, regSP, kStackTop - 2);
    z80ex_set_reg(cpu_, regPC, address);
    long tstates = 0;
    for (int steps = 0; steps < 10000; ++steps) {
      if (z80ex_get_reg(cpu_, regPC) == kReturnAddress)
        return z80ex_get_reg(cpu_, regSP) == kStackTop ? tstates : -1;
      tstates += z80ex_step(cpu_);
    }
    return -1;
  }

  std::uint8_t Peek(std::uint16_t address) const { return memory_[address]; }
  std::uint8_t Register(int r) const { return chip_[static_cast<std::size_t>(r)]; }
  const std::vector<ChipWrite>& Writes() const { return writes_; }
  int PortAccesses() const { return portAccesses_; }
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

  static Z80EX_BYTE ReadPort(Z80EX_CONTEXT*, Z80EX_WORD port, void* data) {
    Rig& rig = Of(data);
    ++rig.portAccesses_;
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
    ++rig.portAccesses_;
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
  std::vector<std::string> faults_;
};

struct Combination {
  Machine machine;
  Dialect dialect;
  bool noise;
  Channel channel;
};

constexpr const char* kMachines[] = {"msx", "spectrum", "cpc"};

std::string NameOf(const Combination& c) {
  return std::string(kMachines[static_cast<int>(c.machine)]) +
         (c.dialect == Dialect::kSdas ? "_sdas" : "_classic") +
         (c.noise ? "_noise_" : "_nonoise_") + static_cast<char>('a' + static_cast<int>(c.channel));
}

// The command line of fx2asm-cli that writes this combination's player, before the
// options that say what else to write.
std::string CliCommand(const Combination& c) {
  return std::string(FX_CLI) + " --machine " + kMachines[static_cast<int>(c.machine)] +
         " --channel " + static_cast<char>('a' + static_cast<int>(c.channel)) + " --syntax " +
         (c.dialect == Dialect::kSdas ? "sdas" : "classic") + (c.noise ? "" : " --no-noise");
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
  std::map<std::string, std::uint16_t> labels;  // the routine's, by short name
};

EffectData AssembleEffects(const TempFolder& dir, const std::string& fxPath, const Combination& c) {
  EffectData data;
  fx::test::CountingFiles disk;
  xml::XmlDocument* document = xml::LoadDocument(fxPath, disk);
  EXPECT_NE(document, nullptr) << fxPath;
  for (const conversion::Effect& effect : conversion::ReadEffects(document)) {
    std::vector<FrameBytes>& bytes = data.effects.emplace_back();
    for (const conversion::FrameRecord& f : effect.frames)
      bytes.push_back(
          {f.frequency & 0xFF, (f.volume + 16 * (f.frequency >> 8)) & 0xFF, f.noise & 0x1F});
  }
  xml::FreeDocument(document);
  data.image = BuildWithCli(dir, "effects", c, "--player " + fxPath);
  EXPECT_EQ(data.image.error, "");
  const assembly::Syntax syntax = assembly::DefaultSyntax(c.dialect);
  for (const char* name : {"INIT", "START", "FRAME", "STOP", "PLAYING"}) {
    const std::string label = PlayerLabel(syntax, name);
    EXPECT_EQ(data.image.symbols.count(label), 1u) << label;
    data.labels[name] = data.image.symbols[label];
  }
  return data;
}

// Frame-call T-states of every run of one combination.
struct Timing {
  long worst = 0;
  std::vector<long> all;
};

class PlayerOnZ80 : public ::testing::TestWithParam<Combination> {
 protected:
  void SetUp() override {
    const Combination& c = GetParam();
    options_.syntax = assembly::DefaultSyntax(c.dialect);
    options_.machine = c.machine;
    options_.channel = c.channel;
    options_.noise = c.noise;
    const int channel = static_cast<int>(c.channel);
    toneLow_ = 2 * channel;
    volume_ = 8 + channel;
    toneBit_ = 1 << channel;
    noiseBit_ = 8 << channel;

    // The routine alone, as --player-only writes it: its size.
    player_ = BuildWithCli(dir_, "player", c, "--player-only");
    ASSERT_EQ(player_.error, "");
    // The same routine as the module writes it.
    const std::string source = ReadFileBytes(dir_.File("player.src"));
    EXPECT_EQ(source, PlayerSource(options_));
  }

  // A machine with `data` (effects and player) loaded.
  std::unique_ptr<Rig> MakeRig(EffectData& data) {
    auto rig = std::make_unique<Rig>(GetParam().machine);
    rig->Load(data.image);
    if (GetParam().dialect == Dialect::kSdas)
      rig->AllowWrites(kDataArea, 3);
    else
      rig->AllowWrites(data.labels["PLAYING"], 3);  // the byte, then the frame address
    return rig;
  }

  std::uint16_t EffectAddress(const EffectData& data, std::size_t n) {
    const std::string label = "EFECTO" + std::to_string(n);
    EXPECT_EQ(data.image.symbols.count(label), 1u) << label;
    return data.image.symbols.at(label);
  }

  // Plays effect `n` from INIT to the call after its end and checks every call; the
  // number of frames it played.
  std::size_t Play(Rig& rig, EffectData& data, std::size_t n, std::uint8_t mixer, Timing& timing) {
    std::map<std::string, std::uint16_t>& labels = data.labels;
    const std::vector<FrameBytes>& frames = data.effects[n];
    const std::uint16_t address = EffectAddress(data, n);
    const std::string where = "effect " + std::to_string(n) + ", mixer " + std::to_string(mixer);
    rig.ResetChip(mixer);
    const std::vector<ChipWrite> silence = {{volume_, 0}};

    EXPECT_GE(rig.Call(labels["INIT"]), 0) << where;
    EXPECT_EQ(rig.Writes(), silence) << where;
    EXPECT_EQ(rig.Peek(labels["PLAYING"]), 0) << where;
    EXPECT_GE(rig.Call(labels["START"], address), 0) << where;
    EXPECT_EQ(rig.PortAccesses(), 0) << where;
    EXPECT_NE(rig.Peek(labels["PLAYING"]), 0) << where;

    // The preview renders from the registers it decodes out of the same bytes.
    std::vector<std::uint8_t> bytes;
    for (const FrameBytes& f : frames) {
      bytes.push_back(static_cast<std::uint8_t>(f.a));
      bytes.push_back(static_cast<std::uint8_t>(f.b));
      if (GetParam().noise) bytes.push_back(static_cast<std::uint8_t>(f.noise));
    }
    bytes.push_back(0xFF);
    const std::vector<preview::ChipFrame> rendered = preview::DecodeFrames(bytes, GetParam().noise);

    std::size_t played = 0;
    int noisePeriod = rig.Register(6);
    int pointer = address;
    const int step = GetParam().noise ? 3 : 2;
    for (; played < frames.size() && frames[played].a != 0xFF; ++played, pointer += step) {
      const FrameBytes& f = frames[played];
      const std::string at = where + ", frame " + std::to_string(played);
      // The data in memory is the frame as listed.
      EXPECT_EQ(rig.Peek(static_cast<std::uint16_t>(pointer)), f.a) << at;
      EXPECT_EQ(rig.Peek(static_cast<std::uint16_t>(pointer + 1)), f.b) << at;
      if (GetParam().noise) {
        EXPECT_EQ(rig.Peek(static_cast<std::uint16_t>(pointer + 2)), f.noise) << at;
      }

      const long tstates = rig.Call(labels["FRAME"]);
      EXPECT_GE(tstates, 0) << at;
      timing.worst = std::max(timing.worst, tstates);
      timing.all.push_back(tstates);

      const bool noiseOn = GetParam().noise && f.noise != 0;
      if (noiseOn) noisePeriod = f.noise;
      EXPECT_EQ(rig.Register(toneLow_), f.a) << at;
      EXPECT_EQ(rig.Register(toneLow_ + 1), f.b >> 4) << at;
      EXPECT_EQ(rig.Register(volume_), f.b & 0x0F) << at;
      EXPECT_EQ(rig.Register(6), noisePeriod) << at;
      const int expectedMixer = (mixer & ~(toneBit_ | noiseBit_)) | (noiseOn ? 0 : noiseBit_);
      EXPECT_EQ(rig.Register(7), expectedMixer) << at;
      const preview::ChipFrame& chip = rendered[played];
      EXPECT_EQ(chip.tone, rig.Register(toneLow_) | rig.Register(toneLow_ + 1) << 8) << at;
      EXPECT_EQ(chip.volume, rig.Register(volume_)) << at;
      EXPECT_EQ(chip.noiseOn, (rig.Register(7) & noiseBit_) == 0) << at;
      if (chip.noiseOn) {
        EXPECT_EQ(chip.noise, rig.Register(6)) << at;
      }
      // Tone and volume are written every frame, whatever the chip held.
      for (const ChipWrite& w :
           std::vector<ChipWrite>{{toneLow_, f.a}, {toneLow_ + 1, f.b >> 4}, {volume_, f.b & 0x0F}})
        EXPECT_NE(std::find(rig.Writes().begin(), rig.Writes().end(), w), rig.Writes().end()) << at;
      for (const ChipWrite& w : rig.Writes()) {
        const bool own = w.reg == toneLow_ || w.reg == toneLow_ + 1 || w.reg == volume_ ||
                         w.reg == 7 || (noiseOn && w.reg == 6);
        EXPECT_TRUE(own) << at << ": wrote R" << w.reg;
      }
      EXPECT_NE(rig.Peek(labels["PLAYING"]), 0) << at;
    }

    EXPECT_EQ(played, preview::PlayedFrameCount(bytes, GetParam().noise)) << where;
    // The end mark: the channel is silenced and nothing else is touched.
    EXPECT_GE(rig.Call(labels["FRAME"]), 0) << where;
    EXPECT_EQ(rig.Writes(), silence) << where << ", end";
    EXPECT_EQ(rig.Peek(labels["PLAYING"]), 0) << where;
    // Idle: not a port is touched.
    EXPECT_GE(rig.Call(labels["FRAME"]), 0) << where;
    EXPECT_EQ(rig.PortAccesses(), 0) << where << ", idle";
    EXPECT_EQ(rig.Faults(), std::vector<std::string>()) << where;
    return played;
  }

  TempFolder dir_;
  PlayerOptions options_;
  Image player_;
  int toneLow_ = 0, volume_ = 0, toneBit_ = 0, noiseBit_ = 0;
};

const std::string kFiles[] = {FX_EXAMPLES "/demo.fx", FX_FIXTURES "/player/edges.fx"};

TEST_P(PlayerOnZ80, PlaysEveryEffectAsItsBytesSay) {
  Timing timing;
  for (const std::string& file : kFiles) {
    EffectData data = AssembleEffects(dir_, file, GetParam());
    auto rig = MakeRig(data);
    for (std::size_t n = 0; n < data.effects.size(); ++n)
      // Both states of the channel's mixer bits and of every other bit.
      for (std::uint8_t mixer : {std::uint8_t{0xB8}, std::uint8_t{0x47}})
        Play(*rig, data, n, mixer, timing);
  }
  std::sort(timing.all.begin(), timing.all.end());
  const long typical = timing.all[timing.all.size() / 2];
  const std::size_t size = player_.bytes.size() - (GetParam().dialect == Dialect::kSdas ? 0 : 3);
  RecordProperty("worst_frame_tstates", static_cast<int>(timing.worst));
  RecordProperty("typical_frame_tstates", static_cast<int>(typical));
  RecordProperty("code_bytes", static_cast<int>(size));
  std::printf("%s: frame call worst %ld T-states, typical %ld; code %zu bytes + 3 of data\n",
              NameOf(GetParam()).c_str(), timing.worst, typical, size);
}

TEST_P(PlayerOnZ80, FirstByteFFEndsTheEffect) {
  // "Corte": its second frame has tone 511, whose low byte is $FF.
  EffectData data = AssembleEffects(dir_, FX_FIXTURES "/player/edges.fx", GetParam());
  ASSERT_EQ(data.effects[2].size(), 3u);
  ASSERT_EQ(data.effects[2][1].a, 0xFF);
  auto rig = MakeRig(data);
  Timing timing;
  EXPECT_EQ(Play(*rig, data, 2, 0xB8, timing), 1u);
  // An effect without frames ends on the first call.
  EXPECT_EQ(Play(*rig, data, 1, 0xB8, timing), 0u);
}

TEST_P(PlayerOnZ80, StopSilencesAndIdles) {
  EffectData data = AssembleEffects(dir_, FX_EXAMPLES "/demo.fx", GetParam());
  auto rig = MakeRig(data);
  std::map<std::string, std::uint16_t>& labels = data.labels;
  rig->ResetChip(0xB8);
  ASSERT_GE(rig->Call(labels["INIT"]), 0);
  ASSERT_GE(rig->Call(labels["START"], EffectAddress(data, 1)), 0);
  ASSERT_GE(rig->Call(labels["FRAME"]), 0);
  EXPECT_NE(rig->Register(volume_), 0);
  EXPECT_GE(rig->Call(labels["STOP"]), 0);
  EXPECT_EQ(rig->Writes(), std::vector<ChipWrite>({{volume_, 0}}));
  EXPECT_EQ(rig->Peek(labels["PLAYING"]), 0);
  EXPECT_GE(rig->Call(labels["FRAME"]), 0);
  EXPECT_EQ(rig->PortAccesses(), 0);
  // A new start plays from the effect's first frame.
  ASSERT_GE(rig->Call(labels["START"], EffectAddress(data, 1)), 0);
  ASSERT_GE(rig->Call(labels["FRAME"]), 0);
  EXPECT_EQ(rig->Register(toneLow_), data.effects[1][0].a);
  EXPECT_EQ(rig->Faults(), std::vector<std::string>());
}

// Pasmo takes every hex form and either line end, z80asm the forms it knows, and
// each gives the same code; the label prefix names every label.
TEST(PlayerSource, SyntaxChoicesGiveTheSameCode) {
  using assembly::HexStyle;
  using assembly::LineEnd;
  TempFolder dir;
  for (Machine machine : {Machine::kMsx, Machine::kSpectrum, Machine::kCpc}) {
    for (bool noise : {true, false}) {
      PlayerOptions options;
      options.machine = machine;
      options.noise = noise;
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
    }
  }
  PlayerOptions options;
  options.syntax.labelPrefix = "SFX";
  const Image image = AssembleClassic(dir, "prefix", PlayerSource(options), kPlayerBase);
  for (const char* name : {"INIT", "START", "FRAME", "STOP", "PLAYING"})
    EXPECT_EQ(image.symbols.count(std::string("SFX_") + name), 1u) << name;
  for (const auto& [label, address] : image.symbols)
    EXPECT_TRUE(label.starts_with("SFX_")) << label;
}

TEST(PlayerOptions, MachineAndChannelNames) {
  EXPECT_EQ(ParseMachine("msx"), Machine::kMsx);
  EXPECT_EQ(ParseMachine("spectrum"), Machine::kSpectrum);
  EXPECT_EQ(ParseMachine("cpc"), Machine::kCpc);
  EXPECT_EQ(ParseChannel("a"), Channel::kA);
  EXPECT_EQ(ParseChannel("B"), Channel::kB);
  EXPECT_EQ(ParseChannel("c"), Channel::kC);
  for (const char* wrong : {"", "MSX", "zx", "spectrum128", "d", "ab", " c"}) {
    EXPECT_EQ(ParseMachine(wrong), std::nullopt) << wrong;
    EXPECT_EQ(ParseChannel(wrong), std::nullopt) << wrong;
  }
}

std::vector<Combination> AllCombinations() {
  std::vector<Combination> all;
  for (Machine m : {Machine::kMsx, Machine::kSpectrum, Machine::kCpc})
    for (Dialect d : {Dialect::kClassic, Dialect::kSdas})
      for (bool noise : {true, false})
        for (Channel c : {Channel::kA, Channel::kB, Channel::kC}) all.push_back({m, d, noise, c});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Machines, PlayerOnZ80, ::testing::ValuesIn(AllCombinations()),
                         [](const ::testing::TestParamInfo<Combination>& param) {
                           return NameOf(param.param);
                         });

}  // namespace
}  // namespace fx::player
