#include "conversion/effect.hpp"

#include <cstdint>
#include <vector>

#include "text/base64.hpp"
#include "text/format.hpp"

namespace fx::conversion {
namespace {

// A decoding buffer: `blanks` blanks and a zero byte, with the Base64 text decoded
// into it (at most `blanks` bytes); the decoded count goes to `decoded`. Counts are 64-bit:
// a text of 2^31 characters or more (a file under 2 GiB whose line ends double) decodes
// whole rather than wrapping to a negative length.
std::vector<std::uint8_t> DecodeIntoBlanks(std::string_view base64, std::int64_t blanks,
                                           std::int64_t* decoded) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(blanks) + 1, ' ');
  buffer.back() = 0;
  *decoded = text::Base64DecodeText(base64, buffer.data(), blanks);
  return buffer;
}

// Byte `i` of a buffer; frames past its end read 0.
std::uint8_t ByteAt(const std::vector<std::uint8_t>& buffer, std::size_t i) {
  return i < buffer.size() ? buffer[i] : 0;
}

}  // namespace

std::string ReadEffect(xml::XmlNode* effect, model::FrameList& frames) {
  std::string name = xml::NodeText(xml::NodeAtPath(effect, "Name"));

  // The texts are read in place: they stay in the document while the effect is read.
  const std::string_view volumesText = xml::NodeTextView(xml::NodeAtPath(effect, "Volumes"));
  std::int64_t volumeCount = 0;
  const auto volumes =
      DecodeIntoBlanks(volumesText, static_cast<std::int64_t>(volumesText.size()), &volumeCount);

  const std::string_view noisesText = xml::NodeTextView(xml::NodeAtPath(effect, "Noises"));
  std::int64_t ignored = 0;
  const auto noises = DecodeIntoBlanks(noisesText, volumeCount, &ignored);

  // The decoded volume count only decides whether there are frames at all; their
  // number is that of the nodes from the first "int" on, whatever their kind.
  if (volumeCount == 0) return name;
  std::size_t i = 0;
  for (xml::XmlNode* node = xml::NodeAtPath(effect, "Frequencies/int"); node != nullptr;
       node = xml::NextSibling(node), ++i) {
    model::FrameRecord& frame = frames.Append();
    frame.frequency = static_cast<std::uint16_t>(
        static_cast<std::uint64_t>(text::ParseInteger(xml::NodeTextView(node))) & 0xFFFF);
    frame.volume = ByteAt(volumes, i);
    frame.noise = ByteAt(noises, i);
  }
  return name;
}

bool IsEffect(const xml::XmlNode* node) {
  return node->kind == xml::XmlNodeKind::ElementNode;
}

std::vector<model::Effect> ReadEffects(const xml::XmlDocument* document) {
  std::vector<model::Effect> effects;
  for (xml::XmlNode* node = xml::FirstChild(xml::RootElement(document)); node != nullptr;
       node = xml::NextSibling(node)) {
    if (!IsEffect(node)) continue;
    model::Effect& effect = effects.emplace_back();
    effect.name = ReadEffect(node, effect.frames);
  }
  return effects;
}

}  // namespace fx::conversion
