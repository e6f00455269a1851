#!/usr/bin/env bash
# fx2asm-cli's output in the assemblers and compilers that Debian ships: the bytes
# that Pasmo, z80asm and GNU as make of the classic source and that sdasz80 and
# sdldz80 make of the sdas source equal --format bin (tables and origins included);
# the C header compiles with sdcc -mz80 and the host compiler, and a host program
# finds the same bytes in its arrays. Every input of the tests is assembled.
# Usage: assemblers.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE names the source tree)
set -uo pipefail
cli=${1:?usage: assemblers.sh PATH-TO-FX2ASM-CLI}
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" cli-asm
need_tools pasmo z80asm sdasz80 sdldz80 makebin sdcc z80-unknown-coff-as \
           z80-unknown-coff-objcopy cc python3 cmp
failures=0
# A check that did not hold: said and counted; the test goes on with the others.
miss() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
checks=0
pass() { checks=$((checks + 1)); }

# What the assembler made, against what --format bin says.
same() { # label expected actual
  if cmp -s "$2" "$3"; then pass; else miss "$1: $(cmp "$2" "$3" 2>&1 | head -n 1)"; fi
}

python3 "$src/tests/cli/make_effects.py" "$tmp/gen" >/dev/null
# The example first: it gets every variant; the others the main ones.
inputs=("$src/examples/demo.fx" "$tmp/gen/odd.fx" "$tmp/gen/latin1.fx" "$tmp/gen/many.fx"
        "$tmp/gen/no_effects.fx" "$src/tests/fixtures/xml/latin1.xml")

# Flat binary at ORG from the sdas source: link the _CODE area there, keep the bytes
# from ORG on, and cut them to the expected length (makebin pads).
sdas_bytes() { # source org length out
  local base=$tmp/sdas
  rm -f "$base".*
  cp "$1" "$base.s"
  sdasz80 -o "$base.rel" "$base.s" >"$base.log" 2>&1 || { echo "sdasz80: status $?" >>"$base.log"; return 1; }
  sdldz80 -n -b _CODE="$2" -i "$base.ihx" "$base.rel" >>"$base.log" 2>&1 || { echo "sdldz80: status $?" >>"$base.log"; return 1; }
  : >"$4"
  [ "$3" -gt 0 ] || return 0  # no bytes: the linker writes no image
  makebin -s 65536 "$base.ihx" "$base.img" >>"$base.log" 2>&1 || { echo "makebin: status $?" >>"$base.log"; return 1; }
  # Two steps: in a pipe, tail dies of SIGPIPE once head has enough.
  tail -c +$(($2 + 1)) "$base.img" >"$base.tail"
  head -c "$3" "$base.tail" >"$4"
}

# GNU as: the flat binary of the linked .text section at address 0 (Debian's COFF
# linker for the Z80 misplaces 16-bit words linked elsewhere, so only origin 0).
# Source without bytes makes no section: an empty binary.
gas_bytes() { # source out
  local base=$tmp/gas
  rm -f "$base".*
  cp "$1" "$base.s"
  z80-unknown-coff-as -o "$base.o" "$base.s" >"$base.log" 2>&1 || return 1
  z80-unknown-coff-ld -o "$base.out" "$base.o" >>"$base.log" 2>&1 || return 1
  : >"$2"
  if z80-unknown-coff-objdump -h "$base.out" | grep -q '[.]text'; then
    z80-unknown-coff-objcopy -O binary -j .text "$base.out" "$2" >>"$base.log" 2>&1
  fi
}

n=0
for input in "${inputs[@]}"; do
  n=$((n + 1))
  for noise in --noise --no-noise; do
    for org in 0 32768; do
      w=$tmp/$n$noise$org
      mkdir -p "$w"
      flags=("$noise" --table SFXTAB --comments ascii)
      "$cli" "$noise" --table SFXTAB --format bin --org "$org" -o "$w/ref.bin" "$input" 2>/dev/null ||
        { miss "$input $noise: --format bin"; continue; }
      size=$(stat -c %s "$w/ref.bin")

      # Classic source, every hex form the assembler takes, with an ORG line in front.
      for hex in dollar 0x h hash; do
        "$cli" "${flags[@]}" --hex "$hex" -o "$w/c.asm" "$input" 2>/dev/null ||
          { miss "$input: --hex $hex"; continue; }
        printf '\tORG %d\r\n' "$org" | cat - "$w/c.asm" >"$w/pasmo.asm"
        if pasmo "$w/pasmo.asm" "$w/pasmo.bin" >"$w/pasmo.log" 2>&1; then
          same "pasmo $input $noise org $org --hex $hex" "$w/ref.bin" "$w/pasmo.bin"
        else
          miss "pasmo refused $input --hex $hex: $(head -n 2 "$w/pasmo.log")"
        fi
        [ "$hex" = hash ] && continue  # z80asm and GNU as take no #2C
        if z80asm -o "$w/z80asm.bin" "$w/pasmo.asm" >"$w/z80asm.log" 2>&1; then
          same "z80asm $input $noise org $org --hex $hex" "$w/ref.bin" "$w/z80asm.bin"
        else
          miss "z80asm refused $input --hex $hex: $(head -n 2 "$w/z80asm.log")"
        fi
        [ "$org" = 0 ] || continue
        if gas_bytes "$w/c.asm" "$w/gas.bin"; then
          same "GNU as $input $noise --hex $hex" "$w/ref.bin" "$w/gas.bin"
        else
          miss "GNU as refused $input --hex $hex: $(head -n 2 "$tmp/gas.log")"
        fi
      done

      # Other directives of the classic assemblers (the example only).
      [ "$n" = 1 ] && for directive in DEFB defb db; do
        "$cli" "${flags[@]}" --directive "$directive" -o "$w/d.asm" "$input" 2>/dev/null
        printf '\tORG %d\n' "$org" | cat - "$w/d.asm" >"$w/d-org.asm"
        if pasmo "$w/d-org.asm" "$w/d.bin" >/dev/null 2>&1 &&
           z80asm -o "$w/dz.bin" "$w/d-org.asm" >/dev/null 2>&1; then
          same "pasmo --directive $directive" "$w/ref.bin" "$w/d.bin"
          same "z80asm --directive $directive" "$w/ref.bin" "$w/dz.bin"
        else
          miss "--directive $directive refused by pasmo or z80asm"
        fi
      done

      # sdas source in sdasz80 and sdldz80, LF and CR LF, .db and .byte.
      sdas_variants=("" "--eol lf" "--directive .byte")
      [ "$n" = 1 ] || sdas_variants=("")
      for variant in "${sdas_variants[@]}"; do
        # shellcheck disable=SC2086
        "$cli" "${flags[@]}" --syntax sdas $variant -o "$w/s.s" "$input" 2>"$w/cli.log" ||
          { miss "$input --syntax sdas $variant: $(grep -v warning "$w/cli.log")"; continue; }
        if sdas_bytes "$w/s.s" "$org" "$size" "$w/sdas.bin"; then
          same "sdasz80 $input $noise org $org $variant" "$w/ref.bin" "$w/sdas.bin"
        else
          miss "sdasz80 refused $input $variant: $(head -n 2 "$tmp/sdas.log")"
        fi
      done
    done
  done
done

# The label prefix keeps two effect files apart in one sdas link.
"$cli" --syntax sdas --label-prefix SHOT -o "$tmp/a.s" "$src/examples/demo.fx" 2>/dev/null
"$cli" --syntax sdas --label-prefix BOOM -o "$tmp/b.s" "$src/examples/demo.fx" 2>/dev/null
if sdasz80 -o "$tmp/a.rel" "$tmp/a.s" && sdasz80 -o "$tmp/b.rel" "$tmp/b.s" &&
   sdldz80 -n -i "$tmp/ab.ihx" "$tmp/a.rel" "$tmp/b.rel" >/dev/null; then pass; else
  miss "two prefixed sdas listings do not link together"
fi

# The C header: sdcc -mz80 and the host compiler take it; a host program writes every
# array whole (and checks that the table points at them), which must give the bytes of
# --format bin.
n=0
for input in "${inputs[@]}"; do
  n=$((n + 1))
  count=$("$cli" --list "$input" 2>/dev/null | wc -l)
  {
    echo '#include <stdio.h>'
    echo '#include "effects.h"'
    echo 'int main(void) {'
    echo '  if (SFXTAB_COUNT != '"$count"') return 1;'
    for ((i = 0; i < count; i++)); do
      echo "  if (SFXTAB[$i] != SFX$i) return 2;"
      echo "  fwrite(SFX$i, 1, sizeof SFX$i, stdout);"
    done
    echo '  return 0;'
    echo '}'
  } >"$tmp/dump$n.c"
  for noise in --noise --no-noise; do
    comment_forms=(cp1252 utf8 ascii)
    line_ends=(crlf lf)
    [ "$n" -le 4 ] || { comment_forms=(cp1252); line_ends=(crlf); }
    for comments in "${comment_forms[@]}"; do
      for eol in "${line_ends[@]}"; do
        w=$tmp/c$n$noise$comments$eol
        mkdir -p "$w"
        "$cli" "$noise" --format c --label-prefix SFX --table SFXTAB --comments "$comments" \
          --eol "$eol" -o "$w/effects.h" "$input" 2>/dev/null ||
          { miss "$input: --format c"; continue; }
        "$cli" "$noise" --format bin -o "$w/ref.bin" "$input" 2>/dev/null
        cp "$tmp/dump$n.c" "$w/dump.c"
        printf '#include "effects.h"\nunsigned char first(void) { return SFXTAB[0][0]; }\n' \
          >"$w/use.c"
        if (cd "$w" && sdcc -mz80 -c use.c >sdcc.log 2>&1); then pass; else
          miss "sdcc -mz80 refused the header of $input: $(head -n 3 "$w/sdcc.log")"
        fi
        if cc -std=c99 -Wall -Wextra -Werror -pedantic -o "$w/dump" "$w/dump.c" 2>"$w/cc.log" &&
           "$w/dump" >"$w/dump.bin"; then
          same "C arrays of $input $noise $comments $eol" "$w/ref.bin" "$w/dump.bin"
        else
          miss "cc refused the header of $input (or its table is wrong): $(head -n 3 "$w/cc.log")"
        fi
      done
    done
  done
done

echo "$checks checks passed, $failures failed"
[ "$failures" -eq 0 ] && [ "$checks" -gt 0 ] || fail "$failures of the checks failed"
echo "PASS"
