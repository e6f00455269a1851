// What a source that reads effects without nodes saves: the dialog program's listing of an
// effects file, its effects read either from the streamed tree (StreamFile and
// conversion::ReadEffect, as both programs read them today) or from the texts read without
// nodes (StreamTextsFile, each effect made from its texts as ReadEffect makes it from its
// nodes). Both write the same listing through the same writer, so that the difference in
// time is the source's.
//
// Usage: effects_path tree|texts yes|no INPUT LISTING
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/effect.hpp"
#include "conversion/listing.hpp"
#include "model/frames.hpp"
#include "platform/dialog_answers.hpp"
#include "platform/os_file.hpp"
#include "platform/text_file.hpp"
#include "text/base64.hpp"
#include "text/format.hpp"
#include "xml/document.hpp"

namespace {

using namespace fx;

// As ReadEffect decodes: `blanks` blanks and a zero byte, the Base64 text decoded over them.
std::vector<std::uint8_t> DecodeIntoBlanks(std::string_view base64, std::int64_t blanks,
                                           std::int64_t* decoded) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(blanks) + 1, ' ');
  buffer.back() = 0;
  *decoded = text::Base64DecodeText(base64, buffer.data(), blanks);
  return buffer;
}

// ReadEffect of the texts {Name, Volumes, Noises} and the run from Frequencies/int.
std::string EffectOfTexts(const xml::ChildTexts& texts, model::FrameList& frames) {
  std::string name(texts.texts[0]);
  std::int64_t volumeCount = 0;
  const auto volumes = DecodeIntoBlanks(
      texts.texts[1], static_cast<std::int64_t>(texts.texts[1].size()), &volumeCount);
  std::int64_t ignored = 0;
  const auto noises = DecodeIntoBlanks(texts.texts[2], volumeCount, &ignored);
  if (volumeCount == 0) return name;
  for (std::size_t i = 0; i < texts.run.size(); ++i) {
    model::FrameRecord& frame = frames.Append();
    frame.frequency = static_cast<std::uint16_t>(
        static_cast<std::uint64_t>(text::ParseInteger(texts.run[i])) & 0xFFFF);
    frame.volume = i < volumes.size() ? volumes[i] : 0;
    frame.noise = i < noises.size() ? noises[i] : 0;
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::string_view(argv[1]) != "tree" && std::string_view(argv[1]) != "texts")) {
    std::fprintf(stderr, "usage: effects_path tree|texts yes|no INPUT LISTING\n");
    return 2;
  }
  const bool texts = std::string_view(argv[1]) == "texts";
  const std::int32_t answer =
      std::string_view(argv[2]) == "yes" ? platform::kIdYes : platform::kIdNo;
  platform::OsFiles& files = platform::SystemFiles();
  platform::TextFileRegistry registry(files);
  platform::TextFile* listing = registry.CreateTextFile(argv[4]);
  if (listing == nullptr) {
    std::fprintf(stderr, "effects_path: cannot write %s\n", argv[4]);
    return 1;
  }
  model::FrameList frames;
  std::int32_t number = 0;
  xml::LoadResult result;
  if (texts) {
    const xml::TextQuery query{{"Name", "Volumes", "Noises"}, "Frequencies/int"};
    result = xml::StreamTextsFile(argv[3], files, query, [&](const xml::ChildTexts& effect) {
      frames.Clear();
      const std::string name = EffectOfTexts(effect, frames);
      conversion::WriteEffectListing(listing, name, number++, frames, answer);
    });
  } else {
    result = xml::StreamFile(argv[3], files, [&](xml::XmlNode* effect) {
      frames.Clear();
      const std::string name = conversion::ReadEffect(effect, frames);
      conversion::WriteEffectListing(listing, name, number++, frames, answer);
    });
  }
  const bool closed = registry.CloseTextFile(listing);
  if (!result || !closed) {
    std::fprintf(stderr, "effects_path: %s did not convert\n", argv[3]);
    return 1;
  }
  return 0;
}
