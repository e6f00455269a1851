#include <array>

#include "asm/emit.hpp"
#include "asm/syntax.hpp"

namespace fx::assembly {
namespace {

// One assembler's words that a plain name cannot be: the directives (pseudo-ops) and the
// reserved operator words of its manual. Directives that start with a dot are left out:
// no label does. Pasmo's and crasm's were checked by assembling a label of each name: they
// refuse them all; z80asm, GNU as and asm80 take them before a colon but read them as
// directives at the start of a line, as a label without a colon (--label-colon none) is.
struct AssemblerWords {
  const char* assembler;
  std::string_view words;
};

constexpr std::array<AssemblerWords, 6> kAssemblerWords = {{
    // Pasmo's manual (pasmodoc.html): directives, then the operator words.
    {"Pasmo",
     "db defb defl defm defs defw ds dw else end endif endm endp equ exitm if incbin include "
     "irp local macro org proc public rept "
     "and defined eq ge gt high le low lt mod ne not nul or shl shr xor"},
    // z80asm(1), ASSEMBLER DIRECTIVES.
    {"z80asm",
     "incbin db defb dm defm ds defs dw defw end equ if else endif include macro endm org seek"},
    // GNU as for the Z80: the pseudo-ops without a dot, and equ and defl after a label.
    {"GNU as", "db d24 d32 def24 def32 defb defm defs defw ds dw psect set xdef xref equ defl"},
    // crasm's manual (crasm.html), Pseudo-mnemonics.
    {"crasm",
     "cpu output code dummy equ db dw dl ddb asc ds align if else endc macro endm exitm include "
     "list clist ilist mlist nam page skip fail"},
    // asm80's opcodes besides the instructions.
    {"asm80",
     "align bsseg bsz cseg db dd defb defm defs defw df dff dfzxs ds dseg dw else end endif equ "
     "eseg fcb fcc fdb fill if ifn org rmb setdp zmb"},
    // Directives common among other classic assemblers, refused as before.
    {"other classic assemblers",
     "org equ db dw ds dm defb defw defs defm defl byte word end if else endif include incbin "
     "macro endm rept endr public global extern define align phase dephase local proc endp "
     "assert cseg dseg aseg cpu code data"},
}};

// True when `word` is one of the blank-separated lower-case `words`, letter case ignored
// unless `exact`.
bool Among(std::string_view word, std::string_view words, bool exact = false) {
  while (!words.empty()) {
    const std::size_t blank = words.find(' ');
    const std::string_view candidate = words.substr(0, blank);
    bool same = candidate.size() == word.size();
    for (std::size_t i = 0; same && i < word.size(); ++i) {
      const char c = word[i];
      same = (!exact && c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c) == candidate[i];
    }
    if (same) return true;
    if (blank == std::string_view::npos) break;
    words.remove_prefix(blank + 1);
  }
  return false;
}

// Names C and C++ keep for themselves, which no array or macro may take.
constexpr std::string_view kCKeywords =
    "auto break case char const continue default do double else enum extern float for goto "
    "if inline int long register restrict return short signed sizeof static struct switch "
    "typedef union unsigned void volatile while alignas alignof bool constexpr false nullptr "
    "static_assert thread_local true typeof typeof_unqual asm and and_eq bitand bitor catch "
    "char8_t char16_t char32_t class compl concept consteval constinit const_cast co_await "
    "co_return co_yield decltype delete dynamic_cast explicit export friend mutable namespace "
    "new noexcept not not_eq operator or or_eq private protected public reinterpret_cast "
    "requires static_cast template this throw try typeid typename using virtual wchar_t xor "
    "xor_eq";

// Words a Z80 assembler reads as something other than a label, letter case ignored.
constexpr std::string_view kZ80Registers =
    "a b c d e h l i r f af bc de hl ix iy sp pc ixh ixl iyh iyl xh xl yh yl hx lx hy ly";
constexpr std::string_view kZ80Conditions = "nz z nc c po pe p m";
constexpr std::string_view kZ80Mnemonics =
    "adc add and bit call ccf cp cpd cpdr cpi cpir cpl daa dec di djnz ei ex exx halt im in "
    "inc ind indr ini inir jp jr ld ldd lddr ldi ldir neg nop or otdr otir out outd outi pop "
    "push res ret reti retn rl rla rlc rlca rld rr rra rrc rrca rrd rst sbc scf set sla sll "
    "sli sra srl sub xor";
}  // namespace

std::string DirectiveOwners(std::string_view word) {
  std::string owners;
  std::size_t count = 0;
  for (const AssemblerWords& entry : kAssemblerWords) {
    if (Among(word, entry.words)) ++count;
  }
  std::size_t named = 0;
  for (const AssemblerWords& entry : kAssemblerWords) {
    if (!Among(word, entry.words)) continue;
    ++named;
    if (named > 1) owners += named == count ? " and " : ", ";
    owners += entry.assembler;
  }
  return owners;
}

std::string CLabelFault(std::string_view label, const Syntax& syntax) {
  if (Among(label, kCKeywords, true)) return "is a C keyword";
  if (label.size() > 1 && label[0] == '_' && label[1] >= 'A' && label[1] <= 'Z')
    return "starts with '_' and a capital letter, which C reserves";
  if (label.find("__") != std::string_view::npos) return "holds '__', which C reserves";
  if (label == CIncludeGuard(syntax)) return "is the header's include guard";
  return {};
}

std::string AsmLabelFault(std::string_view label, const Syntax& syntax) {
  if (Among(label, kZ80Registers))
    return "is a Z80 register name, which no assembler takes as a label";
  if (Among(label, kZ80Conditions))
    return "is a Z80 condition name, which no assembler takes as a label";
  if (Among(label, kZ80Mnemonics))
    return "is a Z80 instruction name, which no assembler takes as a label";
  if (syntax.dialect == Dialect::kClassic) {
    if (const std::string owners = DirectiveOwners(label); !owners.empty())
      return "is a directive of " + owners + ", which no label may be named after";
  }
  return {};
}

}  // namespace fx::assembly
