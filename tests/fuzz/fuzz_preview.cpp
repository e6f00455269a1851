// The preview page over random titles, names, labels, frames and damage banners. The page
// must be UTF-8, parse back with every element closed (scripts and style sheets as raw
// text), hold exactly the elements that its effects call for (no name may add or break
// one), carry its effect data as strict JSON that no text can end early, plot finite
// numbers, and show the title, labels, names and banner as given. The data holds one effect a
// line, which is how the page's script reads it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.hpp"
#include "model/frame_faults.hpp"
#include "preview/effect.hpp"
#include "preview/page.hpp"
#include "support/text_checks.hpp"
#include "text/base64.hpp"
#include "text/windows1252.hpp"

namespace {

using namespace fx;
using fuzz::Bytes;

// Appends code point `code` as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Text with its character references replaced; aborts on a "&" that starts none.
std::string Unescape(std::string_view text) {
  static const std::map<std::string, std::uint32_t> kNamed = {
      {"amp", '&'},   {"lt", '<'},       {"gt", '>'},     {"quot", '"'},
      {"apos", '\''}, {"ndash", 0x2013}, {"middot", 0xB7}};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const std::size_t end = text.find(';', i);
    Require(end != std::string_view::npos && end - i <= 10);
    const std::string reference(text.substr(i + 1, end - i - 1));
    std::uint32_t code = 0;
    if (reference.size() > 1 && reference[0] == '#') {
      for (std::size_t k = 1; k < reference.size(); ++k) {
        Require(reference[k] >= '0' && reference[k] <= '9');
        code = code * 10 + static_cast<std::uint32_t>(reference[k] - '0');
      }
    } else {
      const auto found = kNamed.find(reference);
      Require(found != kNamed.end());
      code = found->second;
    }
    AppendUtf8(out, code);
    i = end;
  }
  return out;
}

// One element as parsed back: its name, attributes, text (its own and its children's,
// unescaped; a script's or style sheet's raw), its parent and whether it stands inside an
// <svg>.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::size_t parent = SIZE_MAX;
  bool inSvg = false;

  std::string Attribute(const std::string& key) const {
    const auto found = attributes.find(key);
    return found == attributes.end() ? std::string() : found->second;
  }
};

bool IsVoid(std::string_view name) {
  return name == "meta" || name == "br" || name == "img" || name == "link";
}

bool IsRawText(std::string_view name) {
  return name == "script" || name == "style";
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

// Where `needle` (lower case) first occurs in `text`, in any case.
std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from = 0) {
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && Lower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// The elements of the page in the order they open; aborts on anything that does not
// parse as the page's HTML: a stray "<", an unclosed or misnested element, an attribute
// without a quoted value, a bad character reference. A script or style sheet ends at the
// first "</script" or "</style" in any case, as a browser ends it.
std::vector<Element> ParsePage(std::string_view page) {
  constexpr std::string_view kDoctype = "<!DOCTYPE html>\n";
  Require(page.substr(0, kDoctype.size()) == kDoctype);
  std::vector<Element> elements;
  std::vector<std::size_t> open;
  std::size_t i = kDoctype.size();
  const auto addText = [&](std::string_view raw) {
    if (open.empty()) {
      for (const char c : raw) Require(c == '\n');
      return;
    }
    Require(raw.find('>') == std::string_view::npos);
    const std::string text = Unescape(raw);
    for (const std::size_t index : open) elements[index].text += text;
  };
  while (i < page.size()) {
    const std::size_t lt = page.find('<', i);
    addText(page.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
    if (lt == std::string_view::npos) break;
    i = lt + 1;
    const bool closing = i < page.size() && page[i] == '/';
    if (closing) ++i;
    std::size_t nameEnd = i;
    while (nameEnd < page.size() && ((page[nameEnd] >= 'a' && page[nameEnd] <= 'z') ||
                                     (page[nameEnd] >= '0' && page[nameEnd] <= '9')))
      ++nameEnd;
    const std::string name(page.substr(i, nameEnd - i));
    Require(!name.empty());
    i = nameEnd;
    if (closing) {
      Require(i < page.size() && page[i] == '>');
      ++i;
      // A list item ends where its list does.
      if (name == "ul" && !open.empty() && elements[open.back()].name == "li") open.pop_back();
      Require(!open.empty() && elements[open.back()].name == name);
      open.pop_back();
      continue;
    }
    Element element;
    element.name = name;
    // A new list item ends the one before it.
    if (name == "li" && !open.empty() && elements[open.back()].name == "li") open.pop_back();
    if (!open.empty()) element.parent = open.back();
    element.inSvg = name == "svg" || (!open.empty() && elements[open.back()].inSvg);
    bool selfClosed = false;
    for (;;) {
      while (i < page.size() && page[i] == ' ') ++i;
      Require(i < page.size());
      if (page[i] == '>') {
        ++i;
        break;
      }
      if (page.substr(i, 2) == "/>") {
        Require(element.inSvg);
        selfClosed = true;
        i += 2;
        break;
      }
      std::size_t attributeEnd = i;
      while (attributeEnd < page.size() && page[attributeEnd] != '=' && page[attributeEnd] != ' ' &&
             page[attributeEnd] != '>')
        ++attributeEnd;
      const std::string attribute(page.substr(i, attributeEnd - i));
      Require(!attribute.empty() && attribute.find_first_of("<\"'/") == std::string::npos);
      Require(element.attributes.count(attribute) == 0);
      i = attributeEnd;
      std::string unescaped;
      if (i < page.size() && page[i] == '=') {
        Require(i + 1 < page.size() && page[i + 1] == '"');
        const std::size_t quote = page.find('"', i + 2);
        Require(quote != std::string_view::npos);
        const std::string_view value = page.substr(i + 2, quote - i - 2);
        Require(value.find('<') == std::string_view::npos);
        unescaped = Unescape(value);
        // The plot's coordinates are numbers, never "nan" or "inf".
        if (element.inSvg && (attribute == "x" || attribute == "y" || attribute == "width" ||
                              attribute == "height" || attribute == "d" || attribute == "viewBox"))
          Require(unescaped.find("nan") == std::string::npos &&
                  unescaped.find("inf") == std::string::npos);
        i = quote + 1;
      }
      element.attributes[attribute] = unescaped;
    }
    elements.push_back(element);
    if (IsRawText(name)) {
      // Raw text up to the first end tag of its kind, which must be the element's own.
      const std::string end = "</" + name;
      const std::size_t close = FindNoCase(page, end, i);
      Require(close != std::string_view::npos && page.substr(close + end.size(), 1) == ">");
      const std::string_view raw = page.substr(i, close - i);
      for (const std::size_t index : open) elements[index].text += raw;
      elements.back().text = std::string(raw);
      i = close + end.size() + 1;
    } else if (!selfClosed && !IsVoid(name)) {
      open.push_back(elements.size() - 1);
    }
  }
  Require(open.empty());
  return elements;
}

// A JSON value as parsed back.
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> items;
  std::map<std::string, Json> members;

  const Json& operator[](const std::string& key) const {
    Require(kind == kObject);
    const auto found = members.find(key);
    Require(found != members.end());
    return found->second;
  }
};

// A strict JSON parser (RFC 8259): aborts on anything else, a lone surrogate and a
// repeated key included.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  Json Document() {
    Json value = Value(0);
    Space();
    Require(at_ == text_.size());
    return value;
  }

 private:
  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
      ++at_;
  }
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void Expect(std::string_view word) {
    Require(text_.substr(at_, word.size()) == word);
    at_ += word.size();
  }
  bool Digit() const { return Peek() >= '0' && Peek() <= '9'; }

  Json Value(int depth) {
    Require(depth < 64);
    Space();
    Json value;
    const char c = Peek();
    if (c == '{') {
      value.kind = Json::kObject;
      ++at_;
      Space();
      if (Peek() == '}') {
        ++at_;
        return value;
      }
      for (;;) {
        Space();
        Require(Peek() == '"');
        std::string key = String();
        Space();
        Expect(":");
        Require(value.members.count(key) == 0);
        value.members[key] = Value(depth + 1);
        Space();
        if (Peek() == '}') break;
        Expect(",");
      }
      ++at_;
    } else if (c == '[') {
      value.kind = Json::kArray;
      ++at_;
      Space();
      if (Peek() == ']') {
        ++at_;
        return value;
      }
      for (;;) {
        value.items.push_back(Value(depth + 1));
        Space();
        if (Peek() == ']') break;
        Expect(",");
      }
      ++at_;
    } else if (c == '"') {
      value.kind = Json::kString;
      value.string = String();
    } else if (c == 't' || c == 'f') {
      value.kind = Json::kBool;
      value.boolean = c == 't';
      Expect(c == 't' ? "true" : "false");
    } else if (c == 'n') {
      Expect("null");
    } else {
      value.kind = Json::kNumber;
      const std::size_t start = at_;
      if (Peek() == '-') ++at_;
      Require(Digit());
      if (Peek() == '0') {
        ++at_;
      } else {
        while (Digit()) ++at_;
      }
      if (Peek() == '.') {
        ++at_;
        Require(Digit());
        while (Digit()) ++at_;
      }
      if (Peek() == 'e' || Peek() == 'E') {
        ++at_;
        if (Peek() == '+' || Peek() == '-') ++at_;
        Require(Digit());
        while (Digit()) ++at_;
      }
      value.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    }
    return value;
  }

  std::uint32_t Hex4() {
    Require(at_ + 4 <= text_.size());
    std::uint32_t code = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[at_++];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      Require(digit >= 0);
      code = code << 4 | static_cast<std::uint32_t>(digit);
    }
    return code;
  }

  std::string String() {
    ++at_;
    std::string out;
    for (;;) {
      Require(at_ < text_.size());
      const char c = text_[at_++];
      if (c == '"') return out;
      Require(static_cast<unsigned char>(c) >= 0x20);
      if (c != '\\') {
        out += c;
        continue;
      }
      Require(at_ < text_.size());
      const char e = text_[at_++];
      static const std::string_view kEscapes = "\"\\/bfnrt";
      static const std::string_view kMeant = "\"\\/\b\f\n\r\t";
      if (const std::size_t k = kEscapes.find(e); k != std::string_view::npos) {
        out += kMeant[k];
        continue;
      }
      Require(e == 'u');
      std::uint32_t code = Hex4();
      if (code >= 0xD800 && code < 0xDC00) {
        Expect("\\u");
        const std::uint32_t low = Hex4();
        Require(low >= 0xDC00 && low < 0xE000);
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      } else {
        Require(code < 0xDC00 || code >= 0xE000);
      }
      AppendUtf8(out, code);
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The bytes in hexadecimal as the page lists them: one frame a line.
std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t stride) {
  std::string out;
  char digits[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += i % stride == 0 ? '\n' : ' ';
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    out += digits;
  }
  return out;
}

// The kinds of fault found among `frames`: the page lists one warning for each.
std::size_t FaultKinds(const std::vector<model::FrameRecord>& frames, bool noise) {
  std::set<model::FrameFault> kinds;
  for (const model::FrameRecord& frame : frames) {
    for (const model::FrameFault fault : model::FrameFaultsOf(frame, noise)) kinds.insert(fault);
  }
  return kinds.size();
}

// True when the text shows as given: no control character, which the page turns to a
// blank.
bool ShownAsGiven(std::string_view utf8) {
  for (const char c : utf8) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  // C1 controls: U+0080 to U+009F.
  for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
    if (static_cast<unsigned char>(utf8[i]) == 0xC2 &&
        static_cast<unsigned char>(utf8[i + 1]) < 0xA0)
      return false;
  }
  return true;
}

}  // namespace

// Input: an option byte (bit 0 noise, bits 1-2 machine, bit 3 a damaged file, bits 4-7
// the cards written whole less one, 0 for the default), the title's length and bytes, for
// a damaged file where and what (length and bytes each), then effects: a name's length
// and bytes, a label's, a frame count and four bytes a frame (tone low and high, volume,
// noise).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t choice = in.Next();
  preview::PreviewOptions options;
  options.noise = (choice & 1) != 0;
  options.machine = static_cast<preview::Machine>((choice >> 1 & 3) % 3);
  preview::PageOptions pageOptions;
  if (choice >> 4 != 0) pageOptions.staticCards = static_cast<std::size_t>((choice >> 4) - 1);
  const std::string title = in.Take(in.Next() % 64);
  const bool damaged = (choice & 8) != 0;
  if (damaged) {
    preview::Damage damage;
    damage.where = in.Take(in.Next() % 32);
    damage.message = in.Take(in.Next() % 64);
    pageOptions.damage = damage;
  }
  std::vector<preview::PreviewEffect> effects;
  while (in.Left() && effects.size() < 6) {
    preview::PreviewEffect& effect = effects.emplace_back();
    effect.name = in.Take(in.Next() % 48);
    effect.label = in.Take(in.Next() % 16);
    // Sound costs time: a few dozen frames an effect at most.
    for (std::uint8_t frames = in.Next() % 40; frames > 0 && in.Left(); --frames) {
      model::FrameRecord frame;
      frame.frequency = static_cast<std::uint16_t>(in.Next() | in.Next() << 8);
      frame.volume = in.Next();
      frame.noise = in.Next();
      effect.frames.push_back(frame);
    }
  }

  const std::string page = preview::PreviewPage(
      title, effects, preview::PrepareEffects(effects, options.noise), options, pageOptions);
  Require(test::IsUtf8(page));
  const std::vector<Element> elements = ParsePage(page);

  // What each effect calls for.
  const std::size_t n = effects.size();
  const std::size_t cards = std::min(n, pageOptions.staticCards);
  const std::size_t stride = options.noise ? 3 : 2;
  std::vector<std::vector<std::uint8_t>> bytes(n);
  std::vector<std::size_t> played(n);
  std::vector<std::size_t> kinds(n);
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = preview::EffectBytes(effects[i], options.noise);
    played[i] = preview::PlayedFrameCount(bytes[i], options.noise);
    kinds[i] = FaultKinds(effects[i].frames, options.noise);
  }
  std::size_t silent = 0;
  std::size_t lists = 0;
  std::size_t items = 0;
  for (std::size_t i = 0; i < cards; ++i) {
    silent += played[i] == 0 ? 1 : 0;
    lists += kinds[i] > 0 ? 1 : 0;
    items += kinds[i];
  }

  // Each element counted, and sorted to the card it stands in.
  std::map<std::string, std::size_t> counts;
  std::vector<const Element*> articles;
  std::vector<std::vector<const Element*>> inCard;
  std::vector<const Element*> scripts;
  const Element* h1 = nullptr;
  const Element* pageTitle = nullptr;
  const Element* banner = nullptr;
  const Element* totals = nullptr;
  const Element* needsScripts = nullptr;
  for (const Element& element : elements) {
    const Element* parent = element.parent == SIZE_MAX ? nullptr : &elements[element.parent];
    if (element.inSvg) {
      // The plot draws shapes and their texts, nothing of the page.
      Require(element.name == "svg" || element.name == "rect" || element.name == "path" ||
              element.name == "text" || element.name == "title");
      if (element.name != "svg" || parent->inSvg) continue;
    }
    ++counts[element.name];
    if (element.name == "article") {
      Require(parent->name == "main");
      articles.push_back(&element);
      inCard.emplace_back();
    } else {
      for (std::size_t up = element.parent; up != SIZE_MAX; up = elements[up].parent) {
        if (elements[up].name == "article") {
          Require(&elements[up] == articles.back());
          inCard.back().push_back(&element);
          break;
        }
      }
    }
    if (element.name == "script") scripts.push_back(&element);
    if (element.name == "h1") h1 = &element;
    if (element.name == "title") pageTitle = &element;
    if (element.name == "div" && element.Attribute("class") == "damage") banner = &element;
    if (element.name == "p" && parent->name == "header") {
      if (element.Attribute("id") == "needs-scripts") {
        needsScripts = &element;
      } else {
        Require(totals == nullptr);
        totals = &element;
      }
    }
  }
  const std::map<std::string, std::size_t> expected = {{"html", 1},
                                                       {"head", 1},
                                                       {"meta", 3},
                                                       {"title", 1},
                                                       {"style", 1},
                                                       {"body", 1},
                                                       {"header", 1},
                                                       {"h1", 1},
                                                       {"p", 2 + cards + silent},
                                                       {"div", (damaged ? 1 : 0) + cards - silent},
                                                       {"strong", damaged ? 1 : 0},
                                                       {"main", 1},
                                                       {"article", cards},
                                                       {"h2", cards},
                                                       {"span", cards},
                                                       {"code", cards},
                                                       {"svg", cards},
                                                       {"ul", lists},
                                                       {"li", items},
                                                       {"details", cards},
                                                       {"summary", cards},
                                                       {"pre", cards},
                                                       {"script", 2}};
  std::map<std::string, std::size_t> wanted = expected;
  for (auto count = wanted.begin(); count != wanted.end();) {
    count = count->second == 0 ? wanted.erase(count) : std::next(count);
  }
  Require(counts == wanted);

  // The effect data: JSON that nothing in it could end or turn into markup.
  const Element& dataScript = *scripts[0];
  Require(dataScript.Attribute("type") == "application/json" &&
          dataScript.Attribute("id") == "fx-data");
  Require(scripts[1]->attributes.empty() && !scripts[1]->text.empty());
  const std::string_view raw = dataScript.text;
  Require(FindNoCase(raw, "</script") == std::string_view::npos &&
          FindNoCase(raw, "<script") == std::string_view::npos &&
          raw.find("<!--") == std::string_view::npos);
  Require(raw.find("\xE2\x80\xA8") == std::string_view::npos &&
          raw.find("\xE2\x80\xA9") == std::string_view::npos);
  const Json json = JsonParser(raw).Document();
  Require(json["doubleClock"].kind == Json::kNumber && json["doubleClock"].number > 0);
  Require(json["noise"].kind == Json::kBool && json["noise"].boolean == options.noise);
  Require(json["staticCards"].kind == Json::kNumber &&
          json["staticCards"].number == static_cast<double>(cards));
  const Json& listed = json["effects"];
  Require(listed.kind == Json::kArray && listed.items.size() == n);
  // One effect a line, as the page's script reads them one by one: the header's line, each
  // effect's (its comma after it), then the closing "]}".
  std::vector<std::string_view> lines;
  for (std::size_t from = 0;;) {
    const std::size_t end = raw.find('\n', from);
    lines.push_back(raw.substr(from, end == std::string_view::npos ? end : end - from));
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  Require(lines.size() == n + 2 && lines.back() == "]}");
  const std::string header = std::string(lines[0]) + "]}";
  Require(JsonParser(header).Document()["effects"].items.empty());
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view line = lines[i + 1];
    if (i + 1 < n) {
      Require(!line.empty() && line.back() == ',');
      line.remove_suffix(1);
    }
    const Json effect = JsonParser(line).Document();
    Require(effect["b"].string == listed.items[i]["b"].string &&
            effect["n"].string == listed.items[i]["n"].string);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Json& effect = listed.items[i];
    Require(effect["l"].kind == Json::kString && test::IsUtf8(effect["l"].string));
    Require(effect["n"].kind == Json::kString && test::IsUtf8(effect["n"].string));
    Require(effect["b"].kind == Json::kString &&
            effect["b"].string == text::Base64Encode(bytes[i]));
    Require(effect["w"].kind == Json::kArray && effect["w"].items.size() == kinds[i]);
    for (const Json& warning : effect["w"].items) Require(warning.kind == Json::kString);
    Require(effect["m"].kind == Json::kArray);
    // The label and name as given, where nothing in them is blanked.
    const std::string& label = effects[i].label;
    if (test::IsUtf8(label) && ShownAsGiven(label)) Require(effect["l"].string == label);
    const std::string name = text::Windows1252ToUtf8(effects[i].name);
    if (ShownAsGiven(name) && effects[i].name.find('\0') == std::string::npos)
      Require(effect["n"].string == name);
  }

  // Each card as the data has it: heading, facts, plot, warnings, sound or its absence,
  // bytes.
  for (std::size_t i = 0; i < cards; ++i) {
    Require(articles[i]->Attribute("id") == "e" + std::to_string(i) &&
            articles[i]->Attribute("class") == "card");
    const Json& effect = listed.items[i];
    std::map<std::string, std::vector<const Element*>> parts;
    for (const Element* element : inCard[i]) parts[element->name].push_back(element);
    const auto one = [&](const std::string& name) {
      Require(parts[name].size() == 1);
      return parts[name][0];
    };
    const std::string number = "#" + std::to_string(i);
    Require(one("span")->text == number && one("span")->Attribute("class") == "number");
    Require(one("code")->text == effect["l"].string);
    Require(one("h2")->text == number + " " + effect["l"].string + " " + effect["n"].string);
    Require(one("svg")->Attribute("class") == "plot");
    std::vector<std::string> warnings;
    for (const Element* item : parts["li"]) warnings.push_back(item->text);
    Require(warnings.size() == effect["w"].items.size());
    for (std::size_t k = 0; k < warnings.size(); ++k)
      Require(warnings[k] == effect["w"].items[k].string);
    if (!warnings.empty()) Require(one("ul")->Attribute("class") == "warnings");
    std::size_t facts = 0;
    std::size_t nothing = 0;
    for (const Element* p : parts["p"]) {
      facts += p->Attribute("class") == "facts" ? 1 : 0;
      nothing += p->Attribute("class") == "silent" && p->text == "nothing to play" ? 1 : 0;
    }
    Require(facts == 1 && nothing == (played[i] == 0 ? 1 : 0));
    if (played[i] > 0) {
      Require(one("div")->Attribute("class") == "sound" &&
              one("div")->Attribute("data-effect") == std::to_string(i));
    }
    Require(one("summary")->text == "Bytes");
    Require(one("pre")->text == Hex(bytes[i], stride));
  }

  // The header: title, totals, the note for viewers without scripts, and the banner.
  if (test::IsUtf8(title) && ShownAsGiven(title)) {
    Require(h1->text == title);
    Require(pageTitle->text == title + " \xE2\x80\x93 effects preview");
  }
  const bool partial = totals->text.find(" as far as it was read") != std::string::npos;
  Require(partial == damaged);
  const bool cut = needsScripts->text.find("only the first") != std::string::npos;
  Require(cut == (n > pageOptions.staticCards));
  if (damaged) {
    Require(banner->Attribute("role") == "alert" && elements[banner->parent].name == "body");
    const preview::Damage& damage = *pageOptions.damage;
    if (test::IsUtf8(damage.where) && ShownAsGiven(damage.where) && test::IsUtf8(damage.message) &&
        ShownAsGiven(damage.message))
      Require(banner->text == "The file is damaged at " + damage.where + ": " + damage.message +
                                  ". The effects below are those read before that point.");
  }
  return 0;
}
