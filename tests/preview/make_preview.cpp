// Writes the preview page (and with --wav the sounds) of an effects file, read the
// way the conversion run reads it; the browser and sound tests drive it.
//
//   make_preview INPUT.fx PAGE.html [--no-noise] [--machine msx|spectrum|cpc] [--wav DIR]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "conversion/effect.hpp"
#include "conversion/frames.hpp"
#include "platform/os_file.hpp"
#include "player/player.hpp"
#include "preview/page.hpp"
#include "text/format.hpp"
#include "xml/document.hpp"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

int Usage() {
  std::fputs("usage: make_preview INPUT.fx PAGE.html [--no-noise] [--machine NAME] [--wav DIR]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace fx;
  if (argc < 3) return Usage();
  const std::string input = argv[1];
  const std::filesystem::path page = argv[2];
  preview::PreviewOptions options;
  std::string wavDir;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-noise") {
      options.noise = false;
    } else if (arg == "--machine" && i + 1 < argc) {
      const auto machine = player::ParseMachine(argv[++i]);
      if (!machine) return Usage();
      options.machine = *machine;
    } else if (arg == "--wav" && i + 1 < argc) {
      wavDir = argv[++i];
    } else {
      return Usage();
    }
  }

  xml::XmlDocument* document = xml::LoadDocument(input, platform::SystemFiles());
  if (document == nullptr || xml::RootElement(document) == nullptr) {
    std::fprintf(stderr, "make_preview: %s: cannot be read\n", input.c_str());
    xml::FreeAllDocuments();
    return 1;
  }
  std::vector<preview::PreviewEffect> effects;
  conversion::FrameList frames;
  for (xml::XmlNode* node = xml::FirstChild(xml::RootElement(document)); node != nullptr;
       node = xml::NextSibling(node)) {
    if (node->kind != xml::XmlNodeKind::ElementNode) continue;
    preview::PreviewEffect effect;
    effect.name = conversion::ReadEffect(node, frames);
    effect.label = "EFECTO" + text::FormatDecimal(static_cast<std::int64_t>(effects.size()));
    effect.frames.assign(frames.begin(), frames.end());
    frames.Clear();
    effects.push_back(std::move(effect));
  }
  xml::FreeAllDocuments();

  int status = 0;
  const std::string title = std::filesystem::path(input).filename().string();
  if (!WriteFile(page, preview::PreviewPage(title, effects, options))) status = 1;
  if (!wavDir.empty()) {
    for (const preview::OutputFile& file : preview::EffectWavFiles(effects, options)) {
      if (!WriteFile(std::filesystem::path(wavDir) / file.name, file.bytes)) status = 1;
    }
  }
  if (status != 0) std::fprintf(stderr, "make_preview: could not write every file\n");
  return status;
}
