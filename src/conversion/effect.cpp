#include "conversion/effect.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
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

// Where an effect's texts are, under the effect's element.
constexpr std::string_view kNamePath = "Name";
constexpr std::string_view kVolumesPath = "Volumes";
constexpr std::string_view kNoisesPath = "Noises";
constexpr std::string_view kFrequenciesPath = "Frequencies/int";

// Positions of EffectQuery's texts.
enum TextIndex : std::size_t { kNameText, kVolumesText, kNoisesText };

// The effect of its texts, its frames appended to `frames`, its name given. `run(f)` calls
// f with the text of each node of the run from "Frequencies/int" on, in order; it is called
// only when there are frames.
template <typename Run>
std::string EffectOfTexts(std::string_view nameText, std::string_view volumesText,
                          std::string_view noisesText, const Run& run, model::FrameList& frames) {
  std::string name(nameText);
  std::int64_t volumeCount = 0;
  const auto volumes =
      DecodeIntoBlanks(volumesText, static_cast<std::int64_t>(volumesText.size()), &volumeCount);
  std::int64_t ignored = 0;
  const auto noises = DecodeIntoBlanks(noisesText, volumeCount, &ignored);

  // The decoded volume count only decides whether there are frames at all; their
  // number is that of the nodes from the first "int" on, whatever their kind.
  if (volumeCount == 0) return name;
  std::size_t i = 0;
  run([&](std::string_view frequency) {
    model::FrameRecord& frame = frames.Append();
    frame.frequency = static_cast<std::uint16_t>(
        static_cast<std::uint64_t>(text::ParseInteger(frequency)) & 0xFFFF);
    frame.volume = ByteAt(volumes, i);
    frame.noise = ByteAt(noises, i);
    ++i;
  });
  return name;
}

}  // namespace

std::string ReadEffect(xml::XmlNode* effect, model::FrameList& frames) {
  // The texts are read in place: they stay in the document while the effect is read.
  const auto run = [effect](const auto& each) {
    for (xml::XmlNode* node = xml::NodeAtPath(effect, kFrequenciesPath); node != nullptr;
         node = xml::NextSibling(node))
      each(xml::NodeTextView(node));
  };
  return EffectOfTexts(xml::NodeTextView(xml::NodeAtPath(effect, kNamePath)),
                       xml::NodeTextView(xml::NodeAtPath(effect, kVolumesPath)),
                       xml::NodeTextView(xml::NodeAtPath(effect, kNoisesPath)), run, frames);
}

const xml::TextQuery& EffectQuery() {
  static const xml::TextQuery query{
      {std::string(kNamePath), std::string(kVolumesPath), std::string(kNoisesPath)},
      std::string(kFrequenciesPath)};
  return query;
}

std::string ReadEffect(const xml::ChildTexts& texts, model::FrameList& frames) {
  const auto run = [&texts](const auto& each) {
    for (const std::string_view frequency : texts.run) each(frequency);
  };
  return EffectOfTexts(texts.texts[kNameText], texts.texts[kVolumesText], texts.texts[kNoisesText],
                       run, frames);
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
