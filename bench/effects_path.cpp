// What a source that reads effects without nodes saves: the dialog program's listing of an
// effects file, its effects read either from the streamed tree (StreamFile and
// conversion::ReadEffect of the nodes) or from the texts read without nodes
// (StreamTextsFile and conversion::ReadEffect of the texts, by the same rules, as fx2asm-cli
// reads them). Both write the same listing through the same writer, so that the difference in
// time is the source's.
//
// Usage: effects_path tree|texts yes|no INPUT LISTING
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "conversion/effect.hpp"
#include "conversion/listing.hpp"
#include "model/frames.hpp"
#include "platform/dialog_answers.hpp"
#include "platform/os_file.hpp"
#include "platform/text_file.hpp"
#include "xml/document.hpp"

using namespace fx;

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
    result = xml::StreamTextsFile(
        argv[3], files, conversion::EffectQuery(), [&](const xml::ChildTexts& effect) {
          frames.Clear();
          const std::string name = conversion::ReadEffect(effect, frames);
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
