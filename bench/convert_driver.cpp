// Converts a file the way the dialog program's run does, without the dialogs: the same
// load, effect reading, listing through the registry of text files, and release at the
// end. The benchmark times it against the floor.
//
// Usage: convert_driver INPUT OUTPUT [noise]
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "conversion/effect.hpp"
#include "conversion/frames.hpp"
#include "conversion/listing.hpp"
#include "platform/dialog_answers.hpp"
#include "platform/os_file.hpp"
#include "platform/text_file.hpp"
#include "xml/document.hpp"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::string_view(argv[3]) != "noise")) {
    std::fprintf(stderr, "usage: convert_driver INPUT OUTPUT [noise]\n");
    return 2;
  }
  namespace conversion = fx::conversion;
  namespace platform = fx::platform;
  namespace xml = fx::xml;
  const std::int32_t noiseAnswer = argc == 4 ? platform::kIdYes : platform::kIdNo;
  int status = 0;
  {
    platform::TextFileRegistry files(platform::SystemFiles());
    xml::XmlDocument* document = xml::LoadDocument(argv[1], platform::SystemFiles());
    platform::TextFile* listing = files.CreateTextFile(argv[2]);
    if (xml::RootElement(document) == nullptr || listing == nullptr) {
      std::fprintf(stderr, "convert_driver: cannot convert %s into %s\n", argv[1], argv[2]);
      status = 1;
    } else {
      conversion::FrameList frames;
      std::int32_t number = 0;
      for (xml::XmlNode* effect = xml::FirstChild(xml::RootElement(document));
           effect != nullptr; effect = xml::NextSibling(effect)) {
        if (effect->kind != xml::XmlNodeKind::ElementNode) continue;
        const std::string name = conversion::ReadEffect(effect, frames);
        conversion::WriteEffectListing(listing, name, number, frames, noiseAnswer);
        frames.Clear();
        ++number;
      }
      xml::FreeDocument(document);
      if (!files.CloseTextFile(listing)) status = 1;
    }
    xml::FreeAllDocuments();
    files.CloseAllTextFiles();
  }
  return status;
}
