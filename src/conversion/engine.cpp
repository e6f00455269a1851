#include "conversion/engine.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "asm/emit.hpp"
#include "conversion/banks.hpp"
#include "conversion/effect.hpp"
#include "conversion/sink.hpp"
#include "conversion/source.hpp"
#include "model/frame_faults.hpp"
#include "player/player.hpp"
#include "preview/effect.hpp"
#include "preview/page.hpp"
#include "text/format.hpp"
#include "text/windows1252.hpp"
#include "xml/document.hpp"

namespace fx::conversion {

std::string ShownPath(const std::string& path, const char* stream) {
  return path == "-" ? stream : text::QuotedName(path);
}

std::filesystem::path PathOf(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
std::string TextOf(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

NamedFile::NamedFile(platform::OsPaths& paths, const std::string& text,
                     platform::StandardStream dash)
    : path(text), normal(PathOf(text).lexically_normal()) {
  if (text != "-") {
    identity = paths.Identity(text.c_str());
  } else if (const platform::OsHandle handle = paths.Standard(dash);
             handle != platform::kNoHandle) {
    identity = paths.HandleIdentity(handle);
  }
}

bool SameFile(const NamedFile& a, const NamedFile& b) {
  if (a.identity && b.identity) return a.identity->regular && *a.identity == *b.identity;
  if (a.path == "-" || b.path == "-") return false;
  return a.normal == b.normal;
}
bool OverInput(platform::OsPaths& paths, const std::string& output, const std::string& input) {
  return SameFile(NamedFile(paths, output, platform::StandardStream::kOutput),
                  NamedFile(paths, input, platform::StandardStream::kInput));
}

std::string WithReason(const std::string& what, const std::string& reason) {
  return reason.empty() ? what : what + ": " + reason;
}

std::string PlayerFor(const Options& options) {
  player::PlayerOptions request;
  request.syntax = options.emit.syntax;
  request.machine = options.machine.value_or(model::Machine::kMsx);
  request.channels = options.channels;
  request.ram = options.playerRam;
  request.buffer = options.playerBuffer;
  request.noise = options.emit.noise;
  return options.format == Format::kH ? player::PlayerCHeader(request)
                                      : player::PlayerSource(request);
}

namespace {

// "FILE:LINE:COLUMN" of a parse failure.
std::string Where(const std::string& input, const xml::LoadResult& result) {
  return ShownPath(input, "<stdin>") + ":" + std::to_string(result.errorLine) + ":" +
         std::to_string(result.errorColumn);
}

// The name as messages and --list show it: the name's Windows-1252 text, every control
// character a blank, in UTF-8 (a Windows console is given it in UTF-16 by the backend).
std::string ShownName(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // C0 controls, DEL and the code page's undefined bytes, which read as C1 controls.
    if (byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F ||
        byte == 0x90 || byte == 0x9D)
      c = ' ';
  }
  return text::Windows1252ToUtf8(text);
}

// The name as a warning shows it: at most its first 60 characters, then an ellipsis.
std::string ShownNameCut(std::string_view name) {
  constexpr std::size_t kShown = 60;
  if (name.size() <= kShown) return ShownName(name);
  return ShownName(name.substr(0, kShown)) + "\xE2\x80\xA6";  // "…"
}

// Writes `text` to `scratch` after its length in four bytes, for a RecordReader.
void PutRecord(assembly::Sink& scratch, std::string_view text) {
  const auto length = static_cast<std::uint32_t>(text.size());
  const char size[4] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                        static_cast<char>((length >> 16) & 0xFF), static_cast<char>(length >> 24)};
  scratch.Write({size, 4});
  scratch.Write(text);
}

// Reads back, one after another, the texts that PutRecord kept in a scratch file.
class RecordReader {
 public:
  explicit RecordReader(Scratch& scratch) : scratch_(scratch), ok_(scratch.StartReading()) {}
  // The next text, valid until the next call; empty once a read failed (ok() false).
  std::string_view Next() {
    std::string size;
    if (!Take(4, size)) return {};
    const auto byte = [&](std::size_t i) {
      return std::uint32_t{static_cast<unsigned char>(size[i])} << (8 * i);
    };
    name_.clear();
    if (!Take(byte(0) | byte(1) | byte(2) | byte(3), name_)) return {};
    return name_;
  }
  // False once the scratch file could not be read back.
  bool ok() const { return ok_; }

 private:
  // Appends the next `count` bytes to `out`; false when a read failed or the file ended.
  bool Take(std::size_t count, std::string& out) {
    while (ok_ && count > 0) {
      if (piece_.empty()) {
        ok_ = scratch_.Next(piece_) && !piece_.empty();
        continue;
      }
      const std::size_t some = std::min(count, piece_.size());
      out.append(piece_.substr(0, some));
      piece_.remove_prefix(some);
      count -= some;
    }
    return ok_;
  }

  Scratch& scratch_;
  bool ok_;
  std::string_view piece_;
  std::string name_;
};

// The kinds of an effect's warnings, each capped on its own.
enum class WarningKind : std::size_t {
  kEndMark,
  kVolume,
  kTone,
  kNoise,
  kToneOff,
  kNoisePeriodZero,
  kLineEnd,
  kKinds
};

// The warnings of one input, in order: the first kShownPerKind of each kind kept, the rest
// only counted and told by one line per kind at the end. Past the first kHeld, the kept
// ones wait in a scratch file, so that what is held does not grow with the input.
class WarningLog {
 public:
  static constexpr std::size_t kShownPerKind = 10000;
  static constexpr std::size_t kHeld = 256;

  WarningLog(platform::OsFiles& files, platform::OsPaths& paths) : files_(files), paths_(paths) {}

  // True when a warning of `kind` is kept: only then is its text worth building.
  bool Keeps(WarningKind kind) const { return seen_[Index(kind)] < kShownPerKind; }
  // Counts a warning of `kind`, keeping its text while the kind is under its cap.
  void Add(WarningKind kind, std::string text) {
    if (Keeps(kind)) Keep(std::move(text));
    ++seen_[Index(kind)];
  }
  // Adds a warning that is no effect's (one per input).
  void AddOther(std::string text) { Keep(std::move(text)); }
  // Hands `tell` the kept warnings in order, then per capped kind how many more there were;
  // false when the scratch file could not be read back (what it held is lost).
  bool Tell(const std::function<void(const std::string&)>& tell) {
    bool whole = true;
    if (spool_) {
      RecordReader reader(*spool_);
      for (std::size_t i = 0; i < spooled_ && reader.ok(); ++i) {
        const std::string_view text = reader.Next();
        if (reader.ok()) tell(std::string(text));
      }
      whole = reader.ok();
    }
    for (const std::string& text : held_) tell(text);
    for (std::size_t kind = 0; kind < seen_.size(); ++kind) {
      if (seen_[kind] <= kShownPerKind) continue;
      tell(std::to_string(seen_[kind] - kShownPerKind) + " more effects " + kWhat[kind] +
           " (only the first " + std::to_string(kShownPerKind) +
           " warnings of each kind are told)");
    }
    return whole;
  }
  // Why Tell lost warnings: the scratch file's error.
  std::string error() const { return spool_ ? spool_->error() : std::string(); }

 private:
  static std::size_t Index(WarningKind kind) { return static_cast<std::size_t>(kind); }
  // What the effects past the cap have, by kind.
  static constexpr const char* kWhat[] = {"have a frame whose first byte is $FF, the end mark",
                                          "have a volume above 15",
                                          "have a tone above 4095",
                                          "have a noise value above 31",
                                          "have a frame whose tone is off",
                                          "have a frame whose noise is on at period 0",
                                          "have a name that holds a line end"};

  void Keep(std::string text) {
    held_.push_back(std::move(text));
    if (held_.size() < kHeld) return;
    // The held ones go out to the scratch file; where none can be made, they stay.
    if (!spool_ && !spoolFailed_) {
      spool_.emplace(files_, paths_);
      if (!spool_->Open()) {
        spool_.reset();
        spoolFailed_ = true;
      }
    }
    if (!spool_) return;
    for (const std::string& held : held_) PutRecord(*spool_, held);
    spooled_ += held_.size();
    held_.clear();
  }

  platform::OsFiles& files_;
  platform::OsPaths& paths_;
  std::optional<Scratch> spool_;
  bool spoolFailed_ = false;
  std::size_t spooled_ = 0;
  std::vector<std::string> held_;
  std::array<std::uint64_t, static_cast<std::size_t>(WarningKind::kKinds)> seen_{};
};

// The warnings of one effect, one per kind, into `log`; a text is built only for a kind
// the log keeps.
void CheckEffect(std::string_view name, std::span<const model::FrameRecord> frames,
                 std::span<const model::BankFrame> bank, std::size_t number, const Options& options,
                 WarningLog& log) {
  // Most effects have no fault: they are told apart without building the warnings.
  model::FrameFaults found;
  for (const model::FrameRecord& frame : frames) {
    const model::FrameFaults faults = model::CheckFrame(frame, options.emit.noise);
    found.endMark = found.endMark || faults.endMark;
    found.volume = found.volume || faults.volume;
    found.tone = found.tone || faults.tone;
    found.noise = found.noise || faults.noise;
  }
  // The kinds found, in the order GroupedFrameWarnings tells them.
  std::vector<WarningKind> kinds;
  if (found.endMark) kinds.push_back(WarningKind::kEndMark);
  if (found.volume) kinds.push_back(WarningKind::kVolume);
  if (found.tone) kinds.push_back(WarningKind::kTone);
  if (found.noise) kinds.push_back(WarningKind::kNoise);
  // A bank's frames that ours cannot hold, but where the preview plays them as they are.
  if (!bank.empty() && options.preview.empty() && options.wavDir.empty()) {
    bool toneOff = false;
    bool periodZero = false;
    for (const model::BankFrame& frame : bank) {
      for (const model::BankFrameFault fault :
           model::BankFrameFaultsOf(frame, options.emit.noise)) {
        toneOff = toneOff || fault == model::BankFrameFault::kToneOff;
        periodZero = periodZero || fault == model::BankFrameFault::kNoisePeriodZero;
      }
    }
    if (toneOff) kinds.push_back(WarningKind::kToneOff);
    if (periodZero) kinds.push_back(WarningKind::kNoisePeriodZero);
  }
  if (options.format == Format::kAsm && !options.list &&
      options.emit.comments == assembly::CommentText::kCp1252 &&
      name.find_first_of("\r\n") != std::string_view::npos)
    kinds.push_back(WarningKind::kLineEnd);
  if (kinds.empty()) return;
  bool keeps = false;
  for (const WarningKind kind : kinds) keeps = keeps || log.Keeps(kind);
  if (!keeps) {
    for (const WarningKind kind : kinds) log.Add(kind, {});
    return;
  }
  const bool toBank = options.format == Format::kAfb || options.format == Format::kAfx;
  std::vector<std::string> texts =
      kinds.front() <= WarningKind::kNoise
          ? model::GroupedFrameWarnings(
                frames, options.emit.noise,
                toBank ? model::FaultTarget::kBank : model::FaultTarget::kData)
          : std::vector<std::string>();
  if (!bank.empty() && options.preview.empty() && options.wavDir.empty()) {
    for (std::string& text : model::GroupedBankFrameWarnings(bank, options.emit.noise))
      texts.push_back(std::move(text));
  }
  const std::string head = "effect " + std::to_string(number) + " \"" + ShownNameCut(name) + "\"";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (!log.Keeps(kinds[i])) {
      log.Add(kinds[i], {});
    } else if (kinds[i] == WarningKind::kLineEnd) {
      log.Add(kinds[i], head +
                            ": the name holds a line end, written as a blank in its comment "
                            "(as read, an LF would end the comment's line in most assemblers)");
    } else if (i < texts.size()) {
      log.Add(kinds[i], head + ", " + texts[i]);
    }
  }
}

// An OsFiles that passes every call on and counts the bytes written, so that a message
// can say how much of an output had already gone out.
class WriteCounter final : public platform::PassingFiles {
 public:
  explicit WriteCounter(platform::OsFiles& files) : PassingFiles(files) {}
  std::int32_t Write(platform::OsHandle handle, const void* bytes, std::int32_t count) override {
    const std::int32_t put = files_.Write(handle, bytes, count);
    if (put > 0) written_ += static_cast<std::uint64_t>(put);
    return put;
  }
  // Bytes written since the last Restart.
  std::uint64_t written() const { return written_; }
  void Restart() { written_ = 0; }

 private:
  std::uint64_t written_ = 0;
};

// The warning for data of `count` effects and `bytes` bytes (the table not counted), with
// the `player` bytes of the routine after them, that passes address 65536 from the
// origin; empty when it fits. With --table, binary output refuses such data instead (its
// addresses would wrap).
std::string CheckAddresses(std::size_t count, std::uint64_t bytes, std::uint64_t player,
                           const Options& options) {
  if (options.list || !options.preview.empty() || !options.wavDir.empty()) return {};
  if (options.format == Format::kBin && !options.emit.tableLabel.empty()) return {};
  // A bank's data has no address; its offsets are checked as it is written.
  if (options.format == Format::kAfb || options.format == Format::kAfx) return {};
  const std::uint64_t table = options.emit.tableLabel.empty() ? 0 : 2 * std::uint64_t{count};
  const std::uint64_t end = options.emit.origin + table + bytes + player;
  if (end <= 0x10000) return {};
  std::string text = "the effects";
  if (!options.emit.tableLabel.empty()) text += player != 0 ? ", their table" : " and their table";
  if (player != 0) text += " and the player";
  text += " take " + std::to_string(end - options.emit.origin) + " bytes";
  if (options.format == Format::kBin) text += " from --org " + std::to_string(options.emit.origin);
  return text + " and pass address 65536, more than a Z80 addresses";
}

// The effects as the preview shows them, under the labels the conversion gives them.
std::vector<preview::PreviewEffect> PreviewEffects(const std::vector<model::Effect>& effects,
                                                   const Options& options) {
  std::vector<preview::PreviewEffect> shown;
  shown.reserve(effects.size());
  for (std::size_t i = 0; i < effects.size(); ++i) {
    preview::PreviewEffect& effect = shown.emplace_back();
    effect.name = effects[i].name;
    effect.label = assembly::EffectLabel(options.emit.syntax, i);
    effect.frames.assign(effects[i].frames.begin(), effects[i].frames.end());
  }
  return shown;
}

// What a form's head is written from: the effects read and the bytes they take (no table
// counted).
struct Totals {
  std::size_t count = 0;
  std::uint64_t bytes = 0;
};

// An output form: how each effect is written into the body, and whether a head made from
// the totals goes before it, so that the body must wait in a temporary file until they
// are known.
class Form {
 public:
  explicit Form(const Options& options) : options_(options) {}
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // True when the head needs the totals.
  virtual bool NeedsTotals() const { return false; }
  // Readies what the form keeps beside the body; false, with `error` set, when it cannot.
  virtual bool Open(platform::OsFiles& /*files*/, platform::OsPaths& /*paths*/,
                    std::string& /*error*/) {
    return true;
  }
  // Writes into `body` from now on.
  virtual void Begin(assembly::Sink& body) = 0;
  // Effect `number`, whose bytes start `offset` bytes after the first effect's.
  virtual void Effect(std::string_view name, std::size_t number,
                      std::span<const model::FrameRecord> frames, std::uint64_t offset) = 0;
  // Why the totals cannot be written; empty when they can.
  virtual std::string Refusal(const Totals& /*totals*/) const { return {}; }
  // With NeedsTotals, writes the head, the body kept in `body`, and the tail into `sink`;
  // false, with `error` set, when the temporary file could not be read back.
  virtual bool Finish(assembly::Sink& sink, const Totals& totals, Scratch& body,
                      std::string& error) {
    Head(sink, totals);
    if (!body.ReadBack([&](std::string_view piece) { sink.Write(piece); })) {
      error = body.error();
      return false;
    }
    Tail(sink, totals);
    return true;
  }

 protected:
  virtual void Head(assembly::Sink& /*sink*/, const Totals& /*totals*/) {}
  virtual void Tail(assembly::Sink& /*sink*/, const Totals& /*totals*/) {}

  const Options& options_;
};

// Assembler source: the table of addresses, when asked for, is the head.
class AsmForm final : public Form {
 public:
  using Form::Form;
  bool NeedsTotals() const override { return !options_.emit.tableLabel.empty(); }
  void Begin(assembly::Sink& body) override { writer_.emplace(options_.emit, body); }
  void Effect(std::string_view name, std::size_t number, std::span<const model::FrameRecord> frames,
              std::uint64_t /*offset*/) override {
    writer_->Effect(name, number, frames);
  }

 private:
  void Head(assembly::Sink& sink, const Totals& totals) override {
    assembly::SourceWriter(options_.emit, sink).Table(totals.count);
  }
  std::optional<assembly::SourceWriter> writer_;
};

// C definitions: the declarations of every array are the head, the table the tail.
class CForm final : public Form {
 public:
  using Form::Form;
  bool NeedsTotals() const override { return true; }
  void Begin(assembly::Sink& body) override { writer_.emplace(options_.emit, body); }
  void Effect(std::string_view name, std::size_t number, std::span<const model::FrameRecord> frames,
              std::uint64_t /*offset*/) override {
    writer_->Effect(name, number, frames);
  }

 private:
  void Head(assembly::Sink& sink, const Totals& totals) override {
    assembly::CSourceWriter(options_.emit, sink).Start(totals.count);
  }
  void Tail(assembly::Sink& sink, const Totals& totals) override {
    assembly::CSourceWriter(options_.emit, sink).End(totals.count);
  }
  std::optional<assembly::CSourceWriter> writer_;
};

// Binary data: with a table, the head is each effect's address, kept as its offset from
// the first effect (two bytes each) until the table's size is known; the table and the
// data must fit below address 65536.
class BinForm final : public Form {
 public:
  BinForm(const Options& options, platform::OsFiles& files, platform::OsPaths& paths)
      : Form(options), offsets_(files, paths) {}
  bool NeedsTotals() const override { return !options_.emit.tableLabel.empty(); }
  bool Open(platform::OsFiles& /*files*/, platform::OsPaths& /*paths*/,
            std::string& error) override {
    if (!NeedsTotals() || offsets_.Open()) return true;
    error = offsets_.error();
    return false;
  }
  void Begin(assembly::Sink& body) override { body_ = &body; }
  void Effect(std::string_view /*name*/, std::size_t /*number*/,
              std::span<const model::FrameRecord> frames, std::uint64_t offset) override {
    if (NeedsTotals()) {
      const char entry[2] = {static_cast<char>(offset & 0xFF),
                             static_cast<char>((offset >> 8) & 0xFF)};
      offsets_.Write({entry, 2});
    }
    assembly::WriteBinaryEffect(frames, options_.emit, *body_);
  }
  std::string Refusal(const Totals& totals) const override {
    if (options_.emit.origin + 2 * std::uint64_t{totals.count} + totals.bytes <= 0x10000) return {};
    return "the effects and their table do not fit below address 65536 from --org " +
           std::to_string(options_.emit.origin);
  }
  bool Finish(assembly::Sink& sink, const Totals& totals, Scratch& body,
              std::string& error) override {
    // Each offset made an address: after the table, from the origin.
    const std::uint64_t start = options_.emit.origin + 2 * std::uint64_t{totals.count};
    std::string entries;
    const bool tabled = offsets_.ReadBack([&](std::string_view piece) {
      entries.assign(piece);
      for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
        const std::uint64_t address =
            start + static_cast<unsigned char>(entries[i]) +
            (std::uint64_t{static_cast<unsigned char>(entries[i + 1])} << 8);
        entries[i] = static_cast<char>(address & 0xFF);
        entries[i + 1] = static_cast<char>((address >> 8) & 0xFF);
      }
      sink.Write(entries);
    });
    if (!tabled) {
      error = offsets_.error();
      return false;
    }
    return Form::Finish(sink, totals, body, error);
  }

 private:
  Scratch offsets_;
  assembly::Sink* body_ = nullptr;
};

// C declarations: the body keeps the names alone, which the declarations read back.
class HeaderForm final : public Form {
 public:
  using Form::Form;
  bool NeedsTotals() const override { return true; }
  void Begin(assembly::Sink& body) override { body_ = &body; }
  void Effect(std::string_view name, std::size_t /*number*/,
              std::span<const model::FrameRecord> /*frames*/, std::uint64_t /*offset*/) override {
    PutRecord(*body_, name);
  }
  bool Finish(assembly::Sink& sink, const Totals& totals, Scratch& body,
              std::string& error) override {
    RecordReader names(body);
    assembly::WriteCHeader(
        totals.count, [&](std::size_t) { return names.Next(); }, options_.emit, sink);
    if (names.ok()) return true;
    error = body.error();
    return false;
  }

 private:
  assembly::Sink* body_ = nullptr;
};

// The list: one line per effect, after the input's name when there are several.
class ListForm final : public Form {
 public:
  ListForm(const Options& options, std::string name) : Form(options), name_(std::move(name)) {}
  bool NeedsTotals() const override { return true; }
  void Begin(assembly::Sink& body) override { body_ = &body; }
  void Effect(std::string_view name, std::size_t number, std::span<const model::FrameRecord> frames,
              std::uint64_t /*offset*/) override {
    // "NUMBER<TAB>LABEL<TAB>FRAMES<TAB>BYTES<TAB>NAME".
    body_->Write(std::to_string(number) + "\t" +
                 assembly::EffectLabel(options_.emit.syntax, number) + "\t" +
                 std::to_string(frames.size()) + "\t" +
                 std::to_string(model::EffectByteCount(frames.size(), options_.emit.noise)) + "\t" +
                 ShownName(name) + "\n");
  }

 private:
  void Head(assembly::Sink& sink, const Totals& /*totals*/) override {
    if (options_.inputs.size() > 1) sink.Write(name_ + ":\n");
  }
  std::string name_;
  assembly::Sink* body_ = nullptr;
};

// The form of the options' output: the one choice of it. None for the forms that take
// every effect whole (the preview, the sounds, the banks).
std::unique_ptr<Form> FormOf(const Options& options, const std::string& input,
                             platform::OsFiles& files, platform::OsPaths& paths) {
  if (!options.preview.empty() || !options.wavDir.empty()) return nullptr;
  if (options.list) return std::make_unique<ListForm>(options, ShownPath(input, "<stdin>"));
  switch (options.format) {
    case Format::kAsm:
      return std::make_unique<AsmForm>(options);
    case Format::kC:
      return std::make_unique<CForm>(options);
    case Format::kH:
      return std::make_unique<HeaderForm>(options);
    case Format::kBin:
      return std::make_unique<BinForm>(options, files, paths);
    case Format::kAfb:
    case Format::kAfx:
      break;
  }
  return nullptr;
}

// A sink that writes straight to a handle, as standard output takes the list; after a
// write fails it writes nothing more and keeps the system's reason.
class HandleSink final : public assembly::Sink {
 public:
  HandleSink(platform::OsFiles& files, platform::OsHandle handle)
      : files_(files), handle_(handle) {}
  void Write(std::string_view bytes) override {
    if (!ok_ || WriteAll(files_, handle_, bytes)) return;
    ok_ = false;
    reason_ = files_.LastError();
  }
  bool TryWriteWhole(std::string_view /*bytes*/) override { return false; }
  bool ok() const { return ok_; }
  const std::string& reason() const { return reason_; }

 private:
  platform::OsFiles& files_;
  platform::OsHandle handle_;
  bool ok_ = true;
  std::string reason_;
};

}  // namespace

class Engine::Converter {
 public:
  Converter(const Options& options, platform::OsFiles& files, platform::OsPaths& paths,
            WarningSink& warnings)
      : options_(options), files_(files), paths_(paths), warnings_(warnings), output_(files) {
    // The routine follows the data and takes addresses after them.
    if (options_.player) playerBytes_ = assembly::AssembledBytes(PlayerFor(options_)).value_or(0);
  }

  // Converts one input; false when it failed.
  bool Convert(const std::string& path, const std::string& destination) {
    const Input input = OpenInput(path, files_, paths_);
    if (!input.error.empty()) {
      Fail(FailureKind::kInput, ShownPath(path, "<stdin>"), input.error);
      return false;
    }
    if (!ReadBankOf(input)) return false;
    const std::unique_ptr<Form> form = FormOf(options_, path, files_, paths_);
    if (!form) return ConvertWhole(input, destination);
    // Without totals to write first the output is made as the input is read.
    if (!form->NeedsTotals()) return ConvertInOnePass(input, destination, *form);
    return ConvertWithHead(input, destination, *form);
  }

  // The preview, the sound files and the banks, which take every effect whole.
  bool ConvertWhole(const Input& input, const std::string& destination) {
    Scan scan(files_, paths_);
    std::vector<model::Effect> effects;
    model::FrameList frames;
    scan.result = EachEffect(
        input, frames,
        [&](std::string name, BankFrames bank) {
          Check(scan, name, frames.records(), bank);
          model::Effect& effect = effects.emplace_back();
          effect.name = std::move(name);
          effect.frames = frames;
        },
        scan.reading);
    if (!Judge(input, scan)) return false;
    if (!options_.preview.empty() || !options_.wavDir.empty()) {
      std::optional<preview::Damage> damage;
      if (scan.result.errorCode != 0)
        damage = preview::Damage{Where(input.path, scan.result), scan.result.errorMessage};
      return Preview(input.path, effects, damage);
    }
    return WriteBanks(input.path, destination, effects);
  }

  // Converts an input whose output begins with totals in one reading: the body is kept in
  // a temporary file as the effects are read and checked; once the input is judged, the
  // head is written and that body copied after it.
  bool ConvertWithHead(const Input& input, const std::string& destination, Form& form) {
    const std::string name = ShownPath(input.path, "<stdin>");
    Scratch body(files_, paths_);
    std::string error;
    if (!body.Open()) return Fail(FailureKind::kSystem, name, body.error());
    if (!form.Open(files_, paths_, error)) return Fail(FailureKind::kSystem, name, error);
    form.Begin(body);
    Scan scan(files_, paths_);
    model::FrameList frames;
    scan.result = EachEffect(
        input, frames,
        [&](std::string effectName, BankFrames bank) {
          const std::size_t number = scan.count;
          const std::uint64_t offset = scan.bytes;
          Check(scan, effectName, frames.records(), bank);
          form.Effect(effectName, number, frames.records(), offset);
        },
        scan.reading);
    if (!Judge(input, scan)) return false;
    const Totals totals{scan.count, scan.bytes};
    // Found before anything is written.
    if (const std::string refusal = form.Refusal(totals); !refusal.empty())
      return Fail(FailureKind::kInput, name, refusal);
    if (options_.list) {
      const platform::OsHandle out = paths_.Standard(platform::StandardStream::kOutput);
      HandleSink sink(files_, out);
      if (out != platform::kNoHandle && !form.Finish(sink, totals, body, error))
        return Fail(FailureKind::kSystem, name, error);
      if (out == platform::kNoHandle || !sink.ok()) {
        return Fail(FailureKind::kOutput, "<stdout>",
                    WithReason("cannot write all of the list",
                               out == platform::kNoHandle ? files_.LastError() : sink.reason()));
      }
      return true;
    }
    const bool written = WriteStream(destination, [&](assembly::Sink& sink) {
      if (!form.Finish(sink, totals, body, error)) return false;
      WritePlayer(sink);
      return true;
    });
    if (!error.empty()) return Fail(FailureKind::kSystem, name, error);
    return written;
  }

  // Converts an input whose output needs no totals: effects are read, checked and written
  // one at a time. A failure found later abandons the output.
  bool ConvertInOnePass(const Input& input, const std::string& destination, Form& form) {
    Scan scan(files_, paths_);
    model::FrameList frames;
    bool converted = false;
    const bool written = WriteStream(destination, [&](assembly::Sink& sink) {
      form.Begin(sink);
      scan.result = EachEffect(
          input, frames,
          [&](std::string name, BankFrames bank) {
            const std::size_t number = scan.count;
            const std::uint64_t offset = scan.bytes;
            Check(scan, name, frames.records(), bank);
            form.Effect(name, number, frames.records(), offset);
          },
          scan.reading);
      if (!Judge(input, scan)) return false;
      WritePlayer(sink);
      return converted = true;
    });
    return written && converted;
  }

  // With --player, a blank line and the routine after the data.
  void WritePlayer(assembly::Sink& sink) const {
    if (!options_.player) return;
    sink.Write(assembly::LineEndText(options_.emit.syntax.lineEnd));
    sink.Write(PlayerFor(options_));
  }

  // Writes what `produce` makes to `destination`; false, with the error said, when it failed.
  bool WriteStream(const std::string& destination,
                   const std::function<bool(assembly::Sink&)>& produce) {
    output_.Restart();
    streamed_ = IsStream(destination) ? ShownPath(destination, "standard output") : std::string();
    const std::string error = batch_.WriteStream(destination, produce);
    streamed_.clear();
    if (!error.empty()) {
      Fail(FailureKind::kOutput, ShownPath(destination, "<stdout>"), error);
      return false;
    }
    return true;
  }

  // Writes `bytes` to `destination`; false, with the error said, when it failed.
  bool Write(const std::string& destination, std::string_view bytes) {
    const std::string error = batch_.Write(destination, bytes);
    if (!error.empty()) {
      Fail(FailureKind::kOutput, ShownPath(destination, "<stdout>"), error);
      return false;
    }
    return true;
  }

  // Makes the outputs written so far durable under their names; false, with each failure
  // said, when one is not in place.
  bool Commit() {
    const std::vector<OutputBatch::Failure> failures = batch_.Commit();
    for (const OutputBatch::Failure& failure : failures)
      Fail(FailureKind::kOutput, ShownPath(failure.destination, "<stdout>"), failure.error);
    return failures.empty();
  }

  // Runs `step` for a new outcome: a step that fails without a problem of its own (warnings
  // made errors) fails the input.
  template <typename Step>
  Outcome Run(const Step& step) {
    Outcome outcome;
    outcome_ = &outcome;
    if (!step() && outcome.kind == FailureKind::kNone) outcome.kind = FailureKind::kInput;
    outcome_ = nullptr;
    return outcome;
  }

 private:
  // Adds an error to the outcome; false, for the step that found it to give.
  bool Fail(FailureKind kind, std::string where, std::string message) {
    if (outcome_->kind == FailureKind::kNone || kind == FailureKind::kUsage) outcome_->kind = kind;
    outcome_->problems.push_back({kind, std::move(where), std::move(message)});
    return false;
  }

  // Reads the input whole when it is a bank (none kept when it is an effects file); false,
  // with the error said, for a damaged bank.
  bool ReadBankOf(const Input& input) {
    bank_.reset();
    if (!IsBankInput(input, files_)) return true;
    model::BankResult read = ReadBankInput(input, files_);
    // A file named as an effects file that is no whole bank either is read as one, so that
    // its damage is told by line and column.
    if (!read.error.empty() && NamedAsEffectsFile(input)) return true;
    if (!read.error.empty()) {
      Fail(FailureKind::kInput, ShownPath(input.path, "<stdin>"), read.error);
      return false;
    }
    bank_ = std::move(read.effects);
    return true;
  }

  // EachEffectOf the input, the bank read by ReadBankOf if it is one.
  xml::LoadResult EachEffect(const Input& input, model::FrameList& frames,
                             const EffectVisitor& visit, Reading& reading) {
    return EachEffectOf(input, bank_ ? &*bank_ : nullptr, files_, frames, visit, reading);
  }

  // The .afb or .afx files of one input's effects; false when one could not be written.
  bool WriteBanks(const std::string& input, const std::string& destination,
                  const std::vector<model::Effect>& effects) {
    const BankOutput output = BankOutputOf(options_, input, destination, effects);
    if (!output.error.empty()) {
      Fail(FailureKind::kInput, ShownPath(input, "<stdin>"), output.error);
      return false;
    }
    // A file per effect is named only now: none may be the input, nor two one file.
    for (std::size_t i = 0; options_.format == Format::kAfx && i < output.files.size(); ++i) {
      const std::string& path = output.files[i].path;
      std::string clash = OverInput(paths_, path, input)
                              ? "the input " + ShownPath(input, "<stdin>")
                              : std::string();
      const NamedFile named(paths_, path, platform::StandardStream::kOutput);
      for (std::size_t j = 0; clash.empty() && j < i; ++j) {
        if (SameFile(named,
                     NamedFile(paths_, output.files[j].path, platform::StandardStream::kOutput)))
          clash = "the file of effect " + std::to_string(j);
      }
      if (clash.empty()) continue;
      Fail(FailureKind::kUsage, {},
           "the effect file " + ShownPath(path, "-") + " would overwrite " + clash);
      return false;
    }
    for (const BankFile& file : output.files) {
      if (!Write(file.path, file.bytes)) return false;
    }
    return true;
  }

  // What a pass over an input found.
  struct Scan {
    Scan(platform::OsFiles& files, platform::OsPaths& paths) : warnings(files, paths) {}
    // How parsing ended.
    xml::LoadResult result;
    // The effects' warnings, in order, capped per kind.
    WarningLog warnings;
    // The effects read and the bytes they take (no table counted).
    std::size_t count = 0;
    std::uint64_t bytes = 0;
    // What was read.
    Reading reading;
  };

  // Counts an effect and gathers its warnings (none with --quiet alone, which tells none).
  void Check(Scan& scan, std::string_view name, std::span<const model::FrameRecord> frames,
             BankFrames bank) const {
    if (options_.strict || !options_.quiet)
      CheckEffect(name, frames, bank, scan.count, options_, scan.warnings);
    ++scan.count;
    scan.bytes += model::EffectByteCount(frames.size(), options_.emit.noise);
  }

  // Says the errors and warnings of a finished pass; false when the input is not converted.
  bool Judge(const Input& input, Scan& scan) {
    const std::string name = ShownPath(input.path, "<stdin>");
    const xml::LoadResult& result = scan.result;
    if (!Parsed(result)) {
      Fail(FailureKind::kInput, name, NotParsedText(input, result));
      return false;
    }
    // Bytes that are not the whole input are converted by no option.
    if (const std::string failure = ReadFailureText(result, scan.reading); !failure.empty()) {
      Fail(FailureKind::kInput, name, failure + "; " + NotConverted());
      return false;
    }
    const std::string where = Where(input.path, result);
    const std::string message = result.errorMessage;
    if (!result.rooted) {
      Fail(FailureKind::kInput, where, message.empty() ? "no root element" : message);
      return false;
    }
    std::vector<std::string> damage;
    if (result.errorCode != 0) {
      if (!options_.keepGoing) {
        Fail(FailureKind::kInput, where,
             message + " (the file is damaged; " + NotConverted() +
                 ", --keep-going converts what was read before this point)");
        return false;
      }
      damage.push_back(message +
                       " (the file is damaged; converting what was read before this point)");
    }
    if (std::string warning = CheckAddresses(scan.count, scan.bytes, playerBytes_, options_);
        !warning.empty())
      scan.warnings.AddOther(std::move(warning));
    const bool damagePasses = Warn(where, damage);
    std::size_t count = 0;
    const bool whole = scan.warnings.Tell([&](const std::string& text) {
      ++count;
      if (options_.strict || !options_.quiet) warnings_.Warn(name, options_.strict, text);
    });
    if (options_.strict || !options_.quiet) outcome_->warnings += count;
    if (!whole) return Fail(FailureKind::kSystem, name, scan.warnings.error());
    const bool effectsPass = !(options_.strict && count > 0);
    return damagePasses && effectsPass;
  }

  // Says the warnings about WHERE, as errors with --strict, none with --quiet alone; false
  // when they fail the input (--strict and at least one).
  bool Warn(const std::string& where, const std::vector<std::string>& warnings) {
    if (options_.strict || !options_.quiet) {
      for (const std::string& warning : warnings) warnings_.Warn(where, options_.strict, warning);
      outcome_->warnings += warnings.size();
    }
    return !(options_.strict && !warnings.empty());
  }

  // The first three labels, then how many more.
  static std::string Some(const std::vector<std::string>& labels) {
    std::string text;
    for (std::size_t i = 0; i < labels.size() && i < 3; ++i)
      text += (i > 0 ? ", " : "") + labels[i];
    if (labels.size() > 3) text += " and " + std::to_string(labels.size() - 3) + " more";
    return text;
  }

  // The preview page and the WAV files of one input; false when one could not be written.
  bool Preview(const std::string& input, const std::vector<model::Effect>& effects,
               const std::optional<preview::Damage>& damage) {
    std::vector<preview::PreviewEffect> shown = PreviewEffects(effects, options_);
    preview::PreviewOptions chip;
    chip.noise = options_.emit.noise;
    // A bank's effects play and plot as the bank holds them.
    for (std::size_t i = 0; bank_ && i < shown.size() && i < bank_->size(); ++i) {
      std::vector<preview::ChipFrame>& held = shown[i].held.emplace();
      for (const model::BankFrame& frame : (*bank_)[i].frames)
        held.push_back(preview::ChipFrameOf(frame, chip.noise));
    }
    chip.machine = options_.machine.value_or(model::Machine::kMsx);
    // Bytes and chip frames made once, for the page and the sound files alike.
    const std::vector<preview::PreparedEffect> prepared =
        preview::PrepareEffects(shown, chip.noise);
    std::optional<preview::WavFiles> sounds;
    if (!options_.wavDir.empty()) sounds = preview::EffectWavFiles(shown, prepared);
    if (sounds && SoundsClash(input, *sounds)) return false;
    // Effects with nothing to play get no sound file: a warning like the others, told
    // before anything is written.
    if (sounds && !SoundFolderReady()) return false;
    if (sounds && !sounds->silent.empty()) {
      const std::string warning = "no sound file for " + std::to_string(sounds->silent.size()) +
                                  (sounds->silent.size() == 1 ? " effect" : " effects") +
                                  " with nothing to play (" + Some(sounds->silent) + ")";
      if (!Warn(ShownPath(input, "<stdin>"), {warning})) return false;
    }
    bool written = true;
    if (!options_.preview.empty()) {
      const std::string title =
          input == "-" ? std::string("stdin") : TextOf(PathOf(input).filename());
      preview::PageOptions page;
      page.damage = damage;
      written = Write(options_.preview, preview::PreviewPage(title, shown, prepared, chip, page));
    }
    if (sounds) written = WriteSounds(input, prepared, chip, *sounds) && written;
    return written;
  }

  // True when --wav names a folder; else false, with the error said.
  bool SoundFolderReady() {
    const std::string& dir = options_.wavDir;
    if (paths_.Kind(dir.c_str()) == platform::PathKind::kMissing) {
      Fail(FailureKind::kOutput, ShownPath(dir, "-"),
           WithReason("cannot open the folder", paths_.LastError()));
      return false;
    }
    if (!paths_.IsFolder(dir.c_str())) {
      Fail(FailureKind::kOutput, ShownPath(dir, "-"), "not a folder");
      return false;
    }
    return true;
  }

  // The WAV files into --wav's folder; false when one could not be written or an
  // effect is too long for one.
  bool WriteSounds(const std::string& input, const std::vector<preview::PreparedEffect>& prepared,
                   const preview::PreviewOptions& chip, const preview::WavFiles& wavs) {
    const std::string name = ShownPath(input, "<stdin>");
    bool written = true;
    if (!wavs.tooLong.empty()) {
      Fail(FailureKind::kInput, name,
           "the sound of " + Some(wavs.tooLong) +
               " would pass the 4 GiB a WAV file holds; not written");
      written = false;
    }
    for (const preview::WavName& file : wavs.files) {
      // Made and written one at a time; one failure says it for the folder, where the
      // rest would fail alike.
      const std::string bytes = preview::EffectWav(prepared[file.effect], chip.machine);
      if (!Write(TextOf(PathOf(options_.wavDir) / PathOf(file.name)), bytes)) return false;
    }
    return written;
  }

  // A usage error, said, when a sound file would overwrite the input or the preview page;
  // found before anything is written.
  bool SoundsClash(const std::string& input, const preview::WavFiles& sounds) {
    for (const preview::WavName& file : sounds.files) {
      const std::string path = TextOf(PathOf(options_.wavDir) / PathOf(file.name));
      const NamedFile sound(paths_, path, platform::StandardStream::kOutput);
      std::string over;
      if (OverInput(paths_, path, input)) {
        over = "the input " + ShownPath(input, "<stdin>");
      } else if (!options_.preview.empty() &&
                 SameFile(sound,
                          NamedFile(paths_, options_.preview, platform::StandardStream::kOutput))) {
        over = "the preview " + ShownPath(options_.preview, "<stdout>");
      }
      if (over.empty()) continue;
      Fail(FailureKind::kUsage, {},
           "the sound file " + ShownPath(path, "-") + " would overwrite " + over);
      return true;
    }
    return false;
  }

  // True when `destination` is written straight (standard output, a descriptor, a device
  // or a pipe), so that bytes already written stay there when the output is abandoned.
  bool IsStream(const std::string& destination) {
    if (destination == "-") return true;
    const std::optional<platform::WriteTarget> target = paths_.Resolve(destination.c_str());
    if (!target) return false;  // a link that cannot be followed: nothing is written there
    if (target->stream != platform::kNoHandle) return true;
    return (target->kind ? *target->kind : paths_.Kind(target->path.c_str())) ==
           platform::PathKind::kOther;
  }

  // What became of the output that a failure abandons: nothing, or for a stream, the
  // bytes that had already gone out.
  std::string NotConverted() const {
    if (streamed_.empty() || output_.written() == 0) return "nothing is converted";
    return "the first " + std::to_string(output_.written()) + " bytes of the output had gone to " +
           streamed_ + " already, nothing more is written";
  }

  const Options& options_;
  platform::OsFiles& files_;
  platform::OsPaths& paths_;
  WarningSink& warnings_;
  // What the conversion (or commit) under way has come to.
  Outcome* outcome_ = nullptr;
  // The files the output is written through, counting its bytes.
  WriteCounter output_;
  // The output files, made durable together by Commit.
  OutputBatch batch_{output_, paths_};
  // While an output to a stream is written, how messages name it; else empty.
  std::string streamed_;
  // With --player, the bytes of the routine.
  std::uint64_t playerBytes_ = 0;
  // The effects of the bank being converted, read whole; none for an effects file.
  std::optional<std::vector<model::BankEffect>> bank_;
};

Engine::Engine(const Options& options, platform::OsFiles& files, platform::OsPaths& paths,
               WarningSink& warnings)
    : converter_(std::make_unique<Converter>(options, files, paths, warnings)) {}

Engine::~Engine() = default;

Outcome Engine::Convert(const std::string& input, const std::string& destination) {
  Outcome outcome;
  try {
    outcome = converter_->Run([&] { return converter_->Convert(input, destination); });
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the loader (which records that itself), for instance while
    // reading standard input whole or building the output: this input fails, nothing of
    // it is written, and the others still convert.
    xml::FreeAllDocuments();
    outcome = Outcome();
    outcome.kind = FailureKind::kSystem;
    outcome.problems.push_back(
        {FailureKind::kSystem, ShownPath(input, "<stdin>"), "out of memory"});
  }
  return outcome;
}

Outcome Engine::WriteText(const std::string& destination, std::string_view bytes) {
  return converter_->Run([&] { return converter_->Write(destination, bytes); });
}

Outcome Engine::Commit() {
  xml::FreeAllDocuments();
  return converter_->Run([&] { return converter_->Commit(); });
}

}  // namespace fx::conversion
