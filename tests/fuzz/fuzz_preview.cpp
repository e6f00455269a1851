// The preview page over random titles, names, labels and frames. The page must be UTF-8,
// parse back with every element closed, hold exactly the elements that its effects call
// for (no name may add or break one), plot finite numbers, and show the title, labels and
// names as given.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "preview/effect.hpp"
#include "preview/page.hpp"
#include "support/text_checks.hpp"
#include "text/windows1252.hpp"

namespace {

using namespace fx;

// Ends the run as a finding, saying which property failed; libFuzzer keeps the input.
[[noreturn]] void Fail(int line) {
  std::fprintf(stderr, "property at line %d of %s does not hold\n", line, __FILE__);
  std::abort();
}
#define Require(holds) ((holds) ? void() : Fail(__LINE__))

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  std::string Take(std::size_t count) {
    std::string text;
    while (count-- > 0 && at_ < size_) text += static_cast<char>(data_[at_++]);
    return text;
  }
  bool Left() const { return at_ < size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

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

// One element as parsed back: its name, its class, its text (its own and its children's,
// unescaped) and whether it stands inside an <svg>.
struct Element {
  std::string name;
  std::string className;
  std::string text;
  bool inSvg = false;
};

bool IsVoid(std::string_view name) {
  return name == "meta" || name == "br" || name == "img" || name == "link";
}

// The elements of the page in the order they open; aborts on anything that does not
// parse as the page's HTML: a stray "<", an unclosed or misnested element, an attribute
// without a quoted value, a bad character reference.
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
    // Style sheets are raw text; nothing else may hold a ">" or "<" unescaped.
    const bool style = elements[open.back()].name == "style";
    if (!style) Require(raw.find('>') == std::string_view::npos);
    const std::string text = style ? std::string(raw) : Unescape(raw);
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
    element.inSvg = name == "svg";
    for (const std::size_t index : open) element.inSvg = element.inSvg || elements[index].inSvg;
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
      i = attributeEnd;
      if (i < page.size() && page[i] == '=') {
        Require(i + 1 < page.size() && page[i + 1] == '"');
        const std::size_t quote = page.find('"', i + 2);
        Require(quote != std::string_view::npos);
        const std::string_view value = page.substr(i + 2, quote - i - 2);
        Require(value.find('<') == std::string_view::npos);
        const std::string unescaped = Unescape(value);
        if (attribute == "class") element.className = unescaped;
        // The plot's coordinates are numbers, never "nan" or "inf".
        if (element.inSvg && (attribute == "x" || attribute == "y" || attribute == "width" ||
                              attribute == "height" || attribute == "d" || attribute == "viewBox"))
          Require(unescaped.find("nan") == std::string::npos &&
                  unescaped.find("inf") == std::string::npos);
        i = quote + 1;
      }
    }
    // A new list item ends the one before it.
    if (name == "li" && !open.empty() && elements[open.back()].name == "li") open.pop_back();
    elements.push_back(element);
    if (!selfClosed && !IsVoid(name)) open.push_back(elements.size() - 1);
  }
  Require(open.empty());
  return elements;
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

// Input: an option byte (noise, machine), the title's length and bytes, then effects: a
// name's length and bytes, a label's, a frame count and four bytes a frame (tone low and
// high, volume, noise).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const std::uint8_t choice = in.Next();
  preview::PreviewOptions options;
  options.noise = (choice & 1) != 0;
  options.machine = static_cast<preview::Machine>((choice >> 1) % 3);
  const std::string title = in.Take(in.Next() % 64);
  std::vector<preview::PreviewEffect> effects;
  while (in.Left() && effects.size() < 6) {
    preview::PreviewEffect& effect = effects.emplace_back();
    effect.name = in.Take(in.Next() % 48);
    effect.label = in.Take(in.Next() % 16);
    // Sound costs time: a few dozen frames an effect at most.
    for (std::uint8_t frames = in.Next() % 40; frames > 0 && in.Left(); --frames) {
      conversion::FrameRecord frame;
      frame.frequency = static_cast<std::uint16_t>(in.Next() | in.Next() << 8);
      frame.volume = in.Next();
      frame.noise = in.Next();
      effect.frames.push_back(frame);
    }
  }

  const std::string page = preview::PreviewPage(title, effects, options);
  Require(test::IsUtf8(page));
  const std::vector<Element> elements = ParsePage(page);

  std::map<std::string, std::size_t> counts;
  std::vector<const Element*> headings;
  const Element* h1 = nullptr;
  const Element* pageTitle = nullptr;
  for (const Element& element : elements) {
    if (element.inSvg) {
      // The plot draws shapes and their texts, nothing of the page.
      Require(element.name == "svg" || element.name == "rect" || element.name == "path" ||
              element.name == "text" || element.name == "title");
      if (element.name != "svg") continue;
    }
    ++counts[element.name];
    if (element.name == "h2") headings.push_back(&element);
    if (element.name == "h1") h1 = &element;
    if (element.name == "title") pageTitle = &element;
  }
  std::size_t lists = 0;
  std::size_t items = 0;
  for (const preview::PreviewEffect& effect : effects) {
    std::size_t warned = 0;
    for (const std::string& warning : preview::FrameWarnings(effect, options.noise))
      warned += warning.empty() ? 0 : 1;
    items += warned;
    lists += warned > 0 ? 1 : 0;
  }
  const std::size_t n = effects.size();
  const std::map<std::string, std::size_t> expected = {
      {"html", 1},   {"head", 1},   {"meta", 2},  {"title", 1}, {"style", 1},   {"body", 1},
      {"header", 1}, {"h1", 1},     {"p", 1 + n}, {"main", 1},  {"article", n}, {"h2", n},
      {"span", n},   {"code", n},   {"svg", n},   {"audio", n}, {"details", n}, {"summary", n},
      {"pre", n},    {"ul", lists}, {"li", items}};
  for (auto count = counts.begin(); count != counts.end();) {
    count = count->second == 0 ? counts.erase(count) : std::next(count);
  }
  std::map<std::string, std::size_t> wanted = expected;
  for (auto count = wanted.begin(); count != wanted.end();) {
    count = count->second == 0 ? wanted.erase(count) : std::next(count);
  }
  Require(counts == wanted);

  // What the page shows of the title, the labels and the names.
  if (test::IsUtf8(title) && ShownAsGiven(title)) {
    Require(h1->text == title);
    Require(pageTitle->text == title + "\xE2\x80\x93 effects preview" ||
            pageTitle->text == title + " \xE2\x80\x93 effects preview");
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& label = effects[i].label;
    const std::string name = text::Windows1252ToUtf8(effects[i].name);
    if (!test::IsUtf8(label) || !ShownAsGiven(label) || !ShownAsGiven(name) ||
        effects[i].name.find('\0') != std::string::npos)
      continue;
    Require(headings[i]->text == "#" + std::to_string(i) + " " + label + " " + name);
  }
  return 0;
}
