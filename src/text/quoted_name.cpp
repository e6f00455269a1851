#include <cstdint>
#include <string>
#include <string_view>

#include "text/format.hpp"

namespace fx::text {
namespace {

// The length of the UTF-8 character of a printable character at the start of `text`; 0 for
// a control character (C0, DEL, C1) or a byte that starts no valid UTF-8 character.
std::size_t PrintableLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned first = byte(0);
  if (first < 0x80) return first >= 0x20 && first != 0x7F ? 1 : 0;
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
  if (length == 0 || first > 0xF4 || text.size() < length) return 0;
  std::uint32_t code = first & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return code >= 0x80 && code <= 0x9F ? 0 : length;
}

}  // namespace

std::string QuotedName(std::string_view name) {
  bool plain = true;
  for (std::size_t i = 0; plain && i < name.size();) {
    const std::size_t length = PrintableLength(name.substr(i));
    plain = length != 0;
    i += length;
  }
  if (plain) return std::string(name);
  // Runs of printable characters in '...', runs of the others in $'...'.
  std::string text;
  bool escaping = false;
  bool open = false;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = PrintableLength(name.substr(i));
    const bool escape = length == 0;
    if (open && escape != escaping) text += '\'';
    if (!open || escape != escaping) text += escape ? "$'" : "'";
    open = true;
    escaping = escape;
    if (!escape) {
      if (name[i] == '\'') {
        text += "'\\''";  // the quote ends, an escaped quote, a new quote
      } else {
        text.append(name.substr(i, length));
      }
      i += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(name[i++]);
    static constexpr char kLetters[] = "abtnvfr";  // \a (7) to \r (13)
    if (byte >= 7 && byte <= 13) {
      text += '\\';
      text += kLetters[byte - 7];
    } else {
      text += '\\';
      text += static_cast<char>('0' + (byte >> 6));
      text += static_cast<char>('0' + ((byte >> 3) & 7));
      text += static_cast<char>('0' + (byte & 7));
    }
  }
  if (open) text += '\'';
  return text;
}

}  // namespace fx::text
