/*
 * Turns text of doubtful encoding into UTF-8 that fits HTML or a JSON string. Cleaning has to come
 * before escaping: EscapeHtml and JsonString copy other bytes from $80 up as they are and do not
 * check them. The two HtmlFrom functions do both steps in that order, while JsonString leaves the
 * cleaning to its caller.
 */
#include "preview/html.hpp"

#include <cstdint>

#include "text/windows1252.hpp"

namespace fx::preview {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `text` (shortest
// form, no surrogates, at most U+10FFFF), or 0 when there is none.
std::size_t SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  // Reads the first byte unchecked, so the text must not be empty; CleanUtf8's loop sees to that.
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The range of the second byte, narrowed for four leads. $E0 $80 would spell a value below
  // U+0800 in too many bytes, $ED $A0 begins the surrogates, and $F4 $90 would be U+110000.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, or a sequence cut off at the end of the text would be read
  // past its end.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// C0 controls, DEL and (as UTF-8) the C1 controls.
bool IsControl(std::string_view sequence) {
  const auto lead = static_cast<std::uint8_t>(sequence[0]);
  if (sequence.size() == 1) return lead < 0x20 || lead == 0x7F;
  // U+0080 to U+009F are $C2 $80 to $C2 $9F; $C2 $A0, the no-break space, is kept.
  return sequence.size() == 2 && lead == 0xC2 && static_cast<std::uint8_t>(sequence[1]) < 0xA0;
}

}  // namespace

std::string EscapeHtml(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // A single pass, so the "&" of an entity just written is not escaped again.
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string CleanUtf8(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = SequenceLength(text);
    if (length == 0) {
      clean += kReplacement;
      // Drops one byte, not the length the lead promised, so a good character after a broken one
      // survives: $E2 then "A" gives U+FFFD and "A".
      text.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = text.substr(0, length);
    clean += IsControl(sequence) ? std::string_view(" ") : sequence;
    text.remove_prefix(length);
  }
  return clean;
}

std::string CleanWindows1252(std::string_view text) {
  return CleanUtf8(text::Windows1252ToUtf8(text));
}

std::string HtmlFromUtf8(std::string_view text) {
  return EscapeHtml(CleanUtf8(text));
}

std::string HtmlFromWindows1252(std::string_view text) {
  return EscapeHtml(CleanWindows1252(text));
}

std::string JsonString(std::string_view utf8) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Unsigned, because where char is signed a byte from $80 up would be negative and pass for a
    // control character below.
    const auto c = static_cast<std::uint8_t>(utf8[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7F) {
      out += "\\u00";
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0F];
    } else if (c == 0xE2 && i + 2 < utf8.size() && static_cast<std::uint8_t>(utf8[i + 1]) == 0x80 &&
               (static_cast<std::uint8_t>(utf8[i + 2]) & 0xFE) == 0xA8) {
      out += static_cast<std::uint8_t>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the sequence's other two bytes; the loop's own step passes the lead.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

}  // namespace fx::preview
