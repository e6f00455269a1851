/*
 * Turns effects into the bytes of bank or single-effect files, and reads such files back as input.
 * Output is built in memory and handed back as path and bytes pairs; nothing is written here. On
 * the way in, a short look at the first bytes tells a bank from other input, and a bank is then
 * read whole. Parsed documents and banks end in the same visitor, which finds the current effect's
 * frames in a list shared by all effects.
 */
#include "conversion/banks.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>

#include "asm/emit.hpp"
#include "conversion/effect.hpp"
#include "preview/effect.hpp"

namespace fx::conversion {
namespace {

// Paths are UTF-8 text on every system (the Windows backends convert at their calls).
std::filesystem::path PathOf(const std::string& text) {
  // Going through char8_t makes the path take the text as UTF-8 instead of the system's narrow
  // encoding.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
std::string TextOf(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A name's extension in lower case, ASCII letters only.
std::string LowerExtension(const std::string& path) {
  // "GAME.FX" gives ".fx"; bytes outside A to Z pass unchanged, so the locale has no say.
  std::string extension = TextOf(PathOf(path).extension());
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// Up to `largest` bytes of a file from its start; false, with `error` set, when it
// cannot be read.
bool ReadFile(const std::string& path, platform::OsFiles& files, std::size_t largest,
              std::string& bytes, std::string& error) {
  const platform::OsHandle handle = files.OpenForRead(path.c_str());
  if (handle == platform::kNoHandle) {
    const std::string reason = files.LastError();
    error = reason.empty() ? "cannot open the file" : "cannot open the file: " + reason;
    return false;
  }
  std::string piece(65536, '\0');
  bool read = true;
  while (bytes.size() < largest) {
    // At most 65536, so the cast to a 32-bit count cannot overflow, and never more than is left up
    // to `largest`.
    const std::size_t want = std::min(piece.size(), largest - bytes.size());
    const std::int32_t got = files.Read(handle, piece.data(), static_cast<std::int32_t>(want));
    if (got == 0) break;
    // Bytes appended before the failure stay in `bytes`, so callers must go by the result. The
    // loop is left by break so that the handle is still closed.
    if (got < 0) {
      const std::string reason = files.LastError();
      error = reason.empty() ? "cannot read the file" : "cannot read the file: " + reason;
      read = false;
      break;
    }
    bytes.append(piece.data(), static_cast<std::size_t>(got));
  }
  files.Close(handle);
  return read;
}

}  // namespace

BankOutput BankOutputOf(const Options& options, const std::string& input,
                        const std::string& destination, std::span<const model::Effect> effects) {
  BankOutput output;
  if (options.format == Format::kAfb) {
    model::BankOptions bank;
    bank.noise = options.emit.noise;
    bank.names = options.bankNames;
    model::BankResult written = model::WriteBank(effects, bank);
    // Either the error or the one file is set, never both.
    if (!written.error.empty()) {
      output.error = written.error;
    } else {
      output.files.push_back({destination, std::move(written.bytes)});
    }
    return output;
  }
  // Reads effects[0], so it may be called only when there is an effect.
  const auto one = [&](const std::string& path) {
    output.files.push_back(
        {path, model::EffectFile(effects[0].frames.records(), options.emit.noise)});
  };
  const bool toOne = !options.output.empty() || input == "-";
  if (toOne) {
    // No effects is refused as well as several: with three and -o, the text begins "the input
    // holds 3 effects, and -o takes one .afx".
    if (effects.size() == 1) {
      one(destination);
    } else {
      output.error = "the input holds " + std::to_string(effects.size()) + " effects, and " +
                     (options.output.empty() ? "standard output" : "-o") +
                     " takes one .afx: give --output-dir for a file per effect";
    }
    return output;
  }
  // A bare input name has an empty parent path, so the joined names stay relative to the current
  // folder.
  const std::filesystem::path folder =
      options.outputDir.empty() ? PathOf(input).parent_path() : PathOf(options.outputDir);
  // Kept across the loop, so that naming an effect can take account of the names before it. With
  // no effects the loop adds no file and sets no error.
  std::set<std::string> taken;
  for (std::size_t i = 0; i < effects.size(); ++i) {
    const std::string name =
        preview::LabelFileName(assembly::EffectLabel(options.emit.syntax, i), ".afx", taken);
    output.files.push_back({TextOf(folder / PathOf(name)),
                            model::EffectFile(effects[i].frames.records(), options.emit.noise)});
  }
  return output;
}

bool NamedAsEffectsFile(const Input& input) {
  return LowerExtension(input.path) == ".fx";
}

bool IsBankInput(const Input& input, platform::OsFiles& files) {
  constexpr std::size_t kStart = 16;
  // Bytes already in memory are judged without opening the path.
  if (input.held) return model::KindOfEffectsFile(input.bytes) == model::EffectsFileKind::kBank;
  std::string start;
  std::string error;
  // The reason is dropped here; an empty file also counts as no bank.
  if (!ReadFile(input.path, files, kStart, start, error) || start.empty()) return false;
  return model::KindOfEffectsFile(start) == model::EffectsFileKind::kBank;
}

model::BankResult ReadBankInput(const Input& input, platform::OsFiles& files) {
  const std::string extension = LowerExtension(input.path);
  // The extension only suggests which kind to try first; with any other name it stays unset.
  std::optional<model::EffectsFileKind> first;
  if (extension == ".afb") first = model::EffectsFileKind::kBank;
  if (extension == ".afx") first = model::EffectsFileKind::kEffect;
  if (input.spool) {
    // A bank is read whole, as a file's is.
    model::BankResult result;
    std::string bytes;
    if (!input.spool->ReadBack([&](std::string_view piece) { bytes.append(piece); })) {
      result.error = input.spool->error();
      return result;
    }
    return model::ReadBankOrEffect(bytes, first);
  }
  if (input.held) return model::ReadBankOrEffect(input.bytes, first);
  model::BankResult result;
  std::string bytes;
  // One byte past the limit is asked for, so a file of exactly kLargestInput bytes passes and a
  // larger one shows itself without being read to its end.
  if (!ReadFile(input.path, files, kLargestInput + 1, bytes, result.error)) return result;
  if (bytes.size() > kLargestInput) {
    result.error = "the file is 2 GiB or larger";
    return result;
  }
  return model::ReadBankOrEffect(bytes, first);
}

xml::LoadResult EachEffectOf(const Input& input, const std::vector<model::BankEffect>* bank,
                             platform::OsFiles& files, model::FrameList& frames,
                             const EffectVisitor& visit, Reading& reading) {
  if (bank == nullptr) {
    return StreamInput(
        input, files, EffectQuery(),
        [&](const xml::ChildTexts& texts) {
          // The list is cleared and refilled for each effect, so a visitor must use or copy the
          // frames before it returns.
          frames.Clear();
          std::string name = conversion::ReadEffect(texts, frames);
          visit(std::move(name), {});
        },
        reading);
  }
  for (const model::BankEffect& effect : *bank) {
    frames.Clear();
    for (const model::BankFrame& frame : effect.frames)
      frames.Append() = model::FromBankFrame(frame);
    visit(effect.name, effect.frames);
  }
  // No document was parsed, so a loaded, rooted result is made up for callers that check how
  // parsing ended, even when the bank holds no effects.
  xml::LoadResult whole;
  whole.status = xml::LoadStatus::kLoaded;
  whole.rooted = true;
  return whole;
}

}  // namespace fx::conversion
