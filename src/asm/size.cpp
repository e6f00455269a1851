/*
 * Adds up how many bytes a piece of Z80 source assembles to, without assembling it. AssembledBytes
 * takes the text line by line, strips comment and label, and splits what is left into a lower-case
 * operation and its operands. Data directives are counted from their operands, and anything else
 * goes to InstructionBytes, which sorts operands by their spelling alone. Names are never
 * resolved, so a symbol counts as an immediate or an address of fixed width. The total is all or
 * nothing: one line that cannot be sized makes the whole result none.
 */
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "asm/syntax.hpp"

namespace fx::assembly {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // std::tolower is undefined for negative values other than EOF, and char may be signed, hence
  // the cast to unsigned char first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Only the back can hold a '\r': lines are split at '\n', so CR LF source leaves one at the end
  // of each line.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The comma-separated operands, trimmed and in lower case.
std::vector<std::string> Operands(std::string_view text) {
  std::vector<std::string> operands;
  text = Trim(text);
  // The number of operands matters, since data directives are sized by it. "1,2" gives two and
  // "1,,2" gives three, the middle one empty, while a comma at the very end adds none.
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    operands.push_back(Lower(Trim(text.substr(0, comma))));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return operands;
}

bool IsIn(const std::string& word, std::initializer_list<const char*> words) {
  for (const char* candidate : words) {
    if (word == candidate) return true;
  }
  return false;
}

bool Byte(const std::string& r) {
  return IsIn(r, {"a", "b", "c", "d", "e", "h", "l"});
}
bool Pair(const std::string& r) {
  return IsIn(r, {"bc", "de", "hl", "sp"});
}
// "c" is both a condition and a register, so the caller has to choose the test by the operation
// and the operand's place.
bool Condition(const std::string& c) {
  return IsIn(c, {"nz", "z", "nc", "c", "po", "pe", "p", "m"});
}
// "(...)" that is no register: a memory address or a port number.
bool Address(const std::string& o) {
  return o.size() > 2 && o.front() == '(' && o.back() == ')' &&
         !IsIn(o, {"(hl)", "(bc)", "(de)", "(c)", "(sp)"});
}
// A number or a name: what is none of the others.
bool Immediate(const std::string& o) {
  // A name passes as well as a number, which lets "ld a,count" be sized without knowing the value
  // of count.
  return !o.empty() && o.front() != '(' && !Byte(o) && !Pair(o) && !IsIn(o, {"af", "i", "r"});
}

// A number as the player's sources write it: 12, $0C, 0x0C, 0Ch, with an sdas '#' first.
std::optional<std::size_t> Number(std::string text) {
  if (!text.empty() && text.front() == '#') text.erase(0, 1);
  int base = 10;
  if (text.size() > 1 && text.front() == '$') {
    text.erase(0, 1);
    base = 16;
  } else if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
    text.erase(0, 2);
    base = 16;
  } else if (text.size() > 1 && text.back() == 'h') {
    text.pop_back();
    base = 16;
  }
  // At most eight digits are left here, so even "ffffffff" fits in 32 bits and the sum below
  // cannot overflow.
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    // 99 is above both bases, so a sign, an operator or a letter past f is refused by the next
    // test. "0ch" has become "0c" in base 16 and gives 0 * 16 + 12 = 12; "0c" without the h fails,
    // as 12 is no decimal digit.
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
    if (digit >= base) return std::nullopt;
    value = value * static_cast<std::size_t>(base) + static_cast<std::size_t>(digit);
  }
  return value;
}

// The bytes of one instruction of the base Z80 set (no index registers); none for one this
// does not know.
std::optional<std::size_t> InstructionBytes(const std::string& op,
                                            const std::vector<std::string>& o) {
  const std::size_t n = o.size();
  if (n == 0) {
    if (IsIn(op, {"ret", "rrca", "rlca", "rra", "rla", "ei", "di", "scf", "ccf", "nop", "exx",
                  "cpl", "halt", "daa"}))
      return 1;
    if (IsIn(op, {"neg", "reti", "retn", "ldir", "lddr", "ldi", "ldd"})) return 2;
    return std::nullopt;
  }
  if (op == "ret" && n == 1 && Condition(o[0])) return 1;
  // Pair is not used here because it includes sp, which can be neither pushed nor popped; af takes
  // its place.
  if ((op == "push" || op == "pop") && n == 1 && (o[0] == "af" || IsIn(o[0], {"bc", "de", "hl"})))
    return 1;
  if ((op == "inc" || op == "dec") && n == 1 && (Byte(o[0]) || o[0] == "(hl)" || Pair(o[0])))
    return 1;
  if (IsIn(op, {"add", "adc", "sub", "sbc", "and", "xor", "or", "cp"})) {
    // The accumulator may be written or left out: "add a,b" and "add b" both have b as source.
    // With a single operand that operand is the source, even when it is a.
    const std::string& source = n == 2 && o[0] == "a" ? o[1] : o[0];
    if (n == 2 && o[0] != "a") return std::nullopt;
    if (Byte(source) || source == "(hl)") return 1;
    if (Immediate(source)) return 2;
    return std::nullopt;
  }
  if (op == "jp") {
    // The jump through hl has no address in it, so it takes one byte where the other forms take an
    // opcode and a 16-bit address.
    if (n == 1 && o[0] == "(hl)") return 1;
    if ((n == 1 && Immediate(o[0])) || (n == 2 && Condition(o[0]) && Immediate(o[1]))) return 3;
    return std::nullopt;
  }
  if (op == "call" && ((n == 1 && Immediate(o[0])) || (n == 2 && Condition(o[0])))) return 3;
  // The target is a one-byte relative distance whatever the condition, so the operands need no
  // closer look.
  if ((op == "jr" || op == "djnz") && n >= 1) return 2;
  if (op == "out" && n == 2) {
    // Address excludes "(c)", which keeps the register form apart from the form with a port
    // number. Both come to two bytes.
    if (o[0] == "(c)" && Byte(o[1])) return 2;
    if (Address(o[0]) && o[1] == "a") return 2;
    return std::nullopt;
  }
  if (op == "in" && n == 2) {
    if (Byte(o[0]) && o[1] == "(c)") return 2;
    if (o[0] == "a" && Address(o[1])) return 2;
    return std::nullopt;
  }
  if (op == "ld" && n == 2) {
    const std::string& to = o[0];
    const std::string& from = o[1];
    // Both sides may be (hl) by the first two tests, but that pairing does not exist as a load, so
    // equal operands are turned away. The next line lets equal registers back in, as in "ld a,a".
    if ((Byte(to) || to == "(hl)") && (Byte(from) || from == "(hl)") && to != from) return 1;
    if (Byte(to) && Byte(from)) return 1;
    if ((to == "a" && IsIn(from, {"i", "r"})) || (IsIn(to, {"i", "r"}) && from == "a")) return 2;
    if ((Byte(to) || to == "(hl)") && Immediate(from)) return 2;
    if ((to == "a" && IsIn(from, {"(bc)", "(de)"})) || (IsIn(to, {"(bc)", "(de)"}) && from == "a"))
      return 1;
    // The accumulator has a short form for a 16-bit address: one opcode byte and two address
    // bytes.
    if ((to == "a" && Address(from)) || (Address(to) && from == "a")) return 3;
    if (Pair(to) && Immediate(from)) return 3;
    // This must come before the next test. Pair includes hl, so "ld hl,(table)" would otherwise
    // count as 4, the size of the prefixed form that bc, de and sp need, instead of 3.
    if ((to == "hl" && Address(from)) || (Address(to) && from == "hl")) return 3;
    if ((Pair(to) && Address(from)) || (Address(to) && Pair(from))) return 4;
    if (to == "sp" && from == "hl") return 1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> AssembledBytes(std::string_view source) {
  std::size_t total = 0;
  while (!source.empty()) {
    const std::size_t end = source.find('\n');
    std::string_view line = source.substr(0, end);
    // The line end is consumed before anything can skip the rest of the loop body, so each pass
    // shortens the source and the loop ends, also when the last line has no '\n'.
    source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
    line = line.substr(0, line.find(';'));
    // A label: a word at the start of the line (with its colons), not a directive.
    if (!line.empty() && line.front() != ' ' && line.front() != '\t' && line.front() != '.') {
      const std::size_t blank = line.find_first_of(" \t");
      line.remove_prefix(blank == std::string_view::npos ? line.size() : blank);
    }
    line = Trim(line);
    // A label with a colon, classic or sdas (with "::"), or an sdas local label ("1$:").
    if (const std::size_t colon = line.find(':');
        colon != std::string_view::npos &&
        line.substr(0, colon).find_first_of(" \t(") == std::string_view::npos) {
      // This catches labels the first step left alone: indented ones and those starting with a
      // dot. The colon counts only if no blank or parenthesis comes before it, so one inside an
      // operand is not taken for a label's.
      line.remove_prefix(colon + 1);
      while (!line.empty() && line.front() == ':') line.remove_prefix(1);
      line = Trim(line);
    }
    if (line.empty()) continue;
    const std::size_t blank = line.find_first_of(" \t");
    const std::string op = Lower(line.substr(0, blank));
    const std::vector<std::string> operands =
        Operands(blank == std::string_view::npos ? std::string_view() : line.substr(blank));
    // These emit nothing. In "NAME equ 5" the name has already been removed as a label, so equ
    // stands as the operation.
    if (IsIn(op, {"equ", ".equ", ".area", ".globl", ".module", ".optsdcc"})) continue;
    if (IsIn(op, {"db", "defb", ".db", ".byte", "byte"})) {
      // One byte for each operand, whatever it holds: "db 1,2,3" adds 3, and "dw 1,2,3" below adds
      // 6.
      total += operands.size();
    } else if (IsIn(op, {"dw", "defw", ".dw", ".word", "word"})) {
      total += 2 * operands.size();
    } else if (IsIn(op, {"ds", "defs", ".ds", ".blkb"})) {
      // Only the first operand is the count; a fill value after it does not change the size. The
      // count must be a literal number, as a symbol has no value here.
      const std::optional<std::size_t> count =
          operands.empty() ? std::nullopt : Number(operands.front());
      if (!count) return std::nullopt;
      total += *count;
    } else {
      const std::optional<std::size_t> bytes = InstructionBytes(op, operands);
      if (!bytes) return std::nullopt;
      total += *bytes;
    }
  }
  return total;
}

}  // namespace fx::assembly
