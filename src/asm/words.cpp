#include <array>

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

// True when `word` is one of the blank-separated lower-case `words`, letter case ignored.
bool Among(std::string_view word, std::string_view words) {
  while (!words.empty()) {
    const std::size_t blank = words.find(' ');
    const std::string_view candidate = words.substr(0, blank);
    bool same = candidate.size() == word.size();
    for (std::size_t i = 0; same && i < word.size(); ++i) {
      const char c = word[i];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c) == candidate[i];
    }
    if (same) return true;
    if (blank == std::string_view::npos) break;
    words.remove_prefix(blank + 1);
  }
  return false;
}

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

}  // namespace fx::assembly
