#!/usr/bin/env bash
# fx2asm-cli's output in the assemblers and compilers that Debian and npm ship: the
# bytes that Pasmo, z80asm, GNU as and asm80 make of the classic source, crasm of it
# with --label-colon none, and sdasz80 with sdldz80 and GNU as -sdcc of the sdas source
# equal --format bin (tables and origins included); the C declarations (--format h),
# included by two translation units, link with the definitions (--format c) in gcc
# (C89, C11), clang, g++ and sdcc -mz80, and a host program finds the same bytes in
# the arrays; the Makefile rules of the help and the README work as written. Every
# input of the tests is assembled.
# Usage: assemblers.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE names the source tree)
set -uo pipefail
cli=${1:?usage: assemblers.sh PATH-TO-FX2ASM-CLI}
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" cli-asm
# asm80 comes from npm, installed by scripts/install-deps.sh into a folder of its own.
PATH=${FX_NPM_DIR:-/opt/fx2asm-npm}/node_modules/.bin:$PATH
need_tools pasmo z80asm sdasz80 sdldz80 makebin sdcc z80-unknown-coff-as \
           z80-unknown-coff-objcopy cc gcc clang g++ make asm80 crasm python3 cmp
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
gas_bytes() { # source out [as-option]
  local base=$tmp/gas
  rm -f "$base".*
  cp "$1" "$base.s"
  z80-unknown-coff-as ${3:+"$3"} -o "$base.o" "$base.s" >"$base.log" 2>&1 || return 1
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
        [ "$hex" = hash ] && continue  # z80asm, GNU as, asm80 and crasm take no #2C
        # asm80 writes the whole 64 KiB image; the data start at the origin.
        if (cd "$w" && asm80 -m Z80 -t bin -n -o asm80.img pasmo.asm >asm80.log 2>&1); then
          tail -c +$((org + 1)) "$w/asm80.img" | head -c "$size" >"$w/asm80.bin"
          same "asm80 $input $noise org $org --hex $hex" "$w/ref.bin" "$w/asm80.bin"
        else
          miss "asm80 refused $input --hex $hex: $(head -n 3 "$w/asm80.log")"
        fi
        # crasm: labels without a colon, "* = ORG"; it says its errors in the listing. It
        # takes no label alone on a line, which is what a table of no effects is.
        if [ "$size" != 0 ]; then
          "$cli" "${flags[@]}" --hex "$hex" --label-colon none -o "$w/bare.asm" "$input" 2>/dev/null
          printf '\tcpu z80\n* = %d\n' "$org" | cat - "$w/bare.asm" >"$w/crasm.s"
          if crasm -o "$w/crasm.hex" "$w/crasm.s" >"$w/crasm.log" 2>&1 &&
             grep -Eq '^ERRORS: +0$' "$w/crasm.log" &&
             z80-unknown-coff-objcopy -I ihex -O binary "$w/crasm.hex" "$w/crasm.bin"; then
            same "crasm $input $noise org $org --hex $hex" "$w/ref.bin" "$w/crasm.bin"
          else
            miss "crasm refused $input --hex $hex: $(grep -m 2 -B 1 ERROR "$w/crasm.log")"
          fi
        fi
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
        [ "$org" = 0 ] || continue
        if gas_bytes "$w/s.s" "$w/gas-sdcc.bin" -sdcc; then
          same "GNU as -sdcc $input $noise $variant" "$w/ref.bin" "$w/gas-sdcc.bin"
        else
          miss "GNU as -sdcc refused $input $variant: $(head -n 2 "$tmp/gas.log")"
        fi
      done
    done
  done
done

# Names holding line ends (LF, CR, CR LF, by reference and as raw bytes), with the
# default comments: every assembler takes the listing, with the bytes of --format bin.
w=$tmp/lineends
mkdir -p "$w"
{
  printf '<FxFile>'
  for name in 'lf&#10;b' 'cr&#13;b' 'crlf&#13;&#10;b' $'raw\nlf' $'raw\r\ncrlf' 'end&#10;' '&#13;'; do
    printf '<Fx><Name>%s</Name><Volumes>Dww=</Volumes><Noises>ASg=</Noises>' "$name"
    printf '<Frequencies><int>300</int><int>3000</int></Frequencies></Fx>'
  done
  printf '</FxFile>'
} >"$w/names.fx"
if "$cli" -q --table SFXTAB --format bin -o "$w/ref.bin" "$w/names.fx" &&
   "$cli" -q --table SFXTAB -o "$w/c.asm" "$w/names.fx" &&
   "$cli" -q --table SFXTAB --label-colon none -o "$w/bare.asm" "$w/names.fx" &&
   "$cli" -q --table SFXTAB --syntax sdas -o "$w/s.s" "$w/names.fx"; then
  [ "$(grep -c '^;' "$w/c.asm")" = 7 ] || miss "a name's line end broke a comment: $(cat -A "$w/c.asm" | head -n 20)"
  printf '\tORG 0\r\n' | cat - "$w/c.asm" >"$w/org.asm"
  if pasmo "$w/org.asm" "$w/pasmo.bin" >"$w/pasmo.log" 2>&1; then
    same "pasmo: names with line ends" "$w/ref.bin" "$w/pasmo.bin"
  else miss "pasmo refused names with line ends: $(head -n 2 "$w/pasmo.log")"; fi
  if z80asm -o "$w/z80asm.bin" "$w/org.asm" >"$w/z80asm.log" 2>&1; then
    same "z80asm: names with line ends" "$w/ref.bin" "$w/z80asm.bin"
  else miss "z80asm refused names with line ends: $(head -n 2 "$w/z80asm.log")"; fi
  if (cd "$w" && asm80 -m Z80 -t bin -n -o asm80.img org.asm >asm80.log 2>&1); then
    head -c "$(stat -c %s "$w/ref.bin")" "$w/asm80.img" >"$w/asm80.bin"
    same "asm80: names with line ends" "$w/ref.bin" "$w/asm80.bin"
  else miss "asm80 refused names with line ends: $(head -n 3 "$w/asm80.log")"; fi
  printf '\tcpu z80\n* = 0\n' | cat - "$w/bare.asm" >"$w/crasm.s"
  if crasm -o "$w/crasm.hex" "$w/crasm.s" >"$w/crasm.log" 2>&1 &&
     grep -Eq '^ERRORS: +0$' "$w/crasm.log" &&
     z80-unknown-coff-objcopy -I ihex -O binary "$w/crasm.hex" "$w/crasm.bin"; then
    same "crasm: names with line ends" "$w/ref.bin" "$w/crasm.bin"
  else miss "crasm refused names with line ends: $(grep -m 2 -B 1 ERROR "$w/crasm.log")"; fi
  if gas_bytes "$w/c.asm" "$w/gas.bin"; then
    same "GNU as: names with line ends" "$w/ref.bin" "$w/gas.bin"
  else miss "GNU as refused names with line ends: $(head -n 2 "$tmp/gas.log")"; fi
  if sdas_bytes "$w/s.s" 0 "$(stat -c %s "$w/ref.bin")" "$w/sdas.bin"; then
    same "sdasz80: names with line ends" "$w/ref.bin" "$w/sdas.bin"
  else miss "sdasz80 refused names with line ends: $(head -n 2 "$tmp/sdas.log")"; fi
  if gas_bytes "$w/s.s" "$w/gas-sdcc.bin" -sdcc; then
    same "GNU as -sdcc: names with line ends" "$w/ref.bin" "$w/gas-sdcc.bin"
  else miss "GNU as -sdcc refused names with line ends: $(head -n 2 "$tmp/gas.log")"; fi
else
  miss "names with line ends: fx2asm-cli failed"
fi

# The label prefix keeps two effect files apart in one sdas link.
"$cli" --syntax sdas --label-prefix SHOT -o "$tmp/a.s" "$src/examples/demo.fx" 2>/dev/null
"$cli" --syntax sdas --label-prefix BOOM -o "$tmp/b.s" "$src/examples/demo.fx" 2>/dev/null
if sdasz80 -o "$tmp/a.rel" "$tmp/a.s" && sdasz80 -o "$tmp/b.rel" "$tmp/b.s" &&
   sdldz80 -n -i "$tmp/ab.ihx" "$tmp/a.rel" "$tmp/b.rel" >/dev/null; then pass; else
  miss "two prefixed sdas listings do not link together"
fi

# C: the declarations (--format h) and the definitions (--format c). A host program of
# two translation units that include the header, linked with the definitions, writes
# every array whole (and checks that the table points at them), which must give the
# bytes of --format bin; sdcc -mz80 compiles and links the same three files.
n=0
for input in "${inputs[@]}"; do
  n=$((n + 1))
  "$cli" --list "$input" >"$tmp/list$n.txt" 2>/dev/null
  count=$(wc -l <"$tmp/list$n.txt")
  for noise in --noise --no-noise; do
    {
      echo '#include <stdio.h>'
      echo '#include "effects.h"'
      echo 'int check(void);'
      echo 'int main(void) {'
      echo '  if (SFXTAB_COUNT != '"$count"') return 1;'
      echo '  if (check() != 0) return 2;'
      "$cli" --list "$noise" "$input" 2>/dev/null | while IFS=$'\t' read -r i _ _ bytes _; do
        echo "  fwrite(SFX$i, 1, $bytes, stdout);"
      done
      echo '  return 0;'
      echo '}'
    } >"$tmp/dump$n$noise.c"
    {
      echo '#include "effects.h"'
      echo 'int check(void) {'
      for ((i = 0; i < count; i++)); do echo "  if (SFXTAB[$i] != SFX$i) return 1;"; done
      echo '  return 0;'
      echo '}'
    } >"$tmp/check$n.c"
    comment_forms=(cp1252 utf8 ascii)
    line_ends=(crlf lf)
    [ "$n" -le 4 ] || { comment_forms=(cp1252); line_ends=(crlf); }
    for comments in "${comment_forms[@]}"; do
      for eol in "${line_ends[@]}"; do
        w=$tmp/c$n$noise$comments$eol
        mkdir -p "$w"
        c_flags=("$noise" --label-prefix SFX --table SFXTAB --comments "$comments" --eol "$eol")
        "$cli" "${c_flags[@]}" --format h -o "$w/effects.h" "$input" 2>/dev/null &&
          "$cli" "${c_flags[@]}" --format c -o "$w/effects.c" "$input" 2>/dev/null ||
          { miss "$input: --format h or c"; continue; }
        "$cli" "$noise" --format bin -o "$w/ref.bin" "$input" 2>/dev/null
        cp "$tmp/dump$n$noise.c" "$w/dump.c"
        cp "$tmp/check$n.c" "$w/check.c"
        # Every compiler for the example; the host's C and sdcc for the others.
        compilers=("cc -std=c99 -Wall -Wextra -Werror -pedantic")
        [ "$n" = 1 ] && compilers+=("gcc -std=c89 -Wall -Wextra -Werror -pedantic"
                                    "gcc -std=c11 -Wall -Wextra -Werror -pedantic"
                                    "clang -std=c11 -Wall -Wextra -Werror -pedantic"
                                    "g++ -x c++ -std=c++17 -Wall -Wextra -Werror -pedantic")
        for compiler in "${compilers[@]}"; do
          # shellcheck disable=SC2086
          if (cd "$w" && $compiler -o dump dump.c check.c effects.c >cc.log 2>&1) &&
             "$w/dump" >"$w/dump.bin"; then
            same "$compiler: C arrays of $input $noise $comments $eol" "$w/ref.bin" "$w/dump.bin"
          else
            miss "$compiler refused the C of $input (or its table is wrong): $(head -n 3 "$w/cc.log")"
          fi
        done
        if [ "$n" = 1 ]; then
          # The definitions compiled as C, their users as C++.
          if (cd "$w" && gcc -std=c11 -Wall -Wextra -Werror -c effects.c &&
              g++ -Wall -Wextra -Werror -x c++ dump.c check.c -x none effects.o -o mixed) >"$w/mix.log" 2>&1 &&
             "$w/mixed" >"$w/mixed.bin"; then
            same "C data with C++ users: $input $noise $comments $eol" "$w/ref.bin" "$w/mixed.bin"
          else
            miss "C data with C++ users: $(head -n 3 "$w/mix.log")"
          fi
        fi
        printf '#include "effects.h"\nunsigned char first(void) { return SFXTAB[0][0]; }\n' >"$w/use.c"
        printf '#include "effects.h"\nunsigned char first(void);\n%s\n' \
          'int main(void) { return first() + SFXTAB_COUNT; }' >"$w/main.c"
        # Both files in every form; linked once per input and noise form.
        link=true
        [ "$comments$eol" = cp1252crlf ] || link=false
        if (cd "$w" && sdcc -mz80 -c use.c && sdcc -mz80 -c effects.c &&
            if $link; then
              sdcc -mz80 -c main.c && sdcc -mz80 -o z80.ihx main.rel use.rel effects.rel
            fi) >"$w/sdcc.log" 2>&1; then pass; else
          miss "sdcc -mz80 refused the C of $input: $(grep -m 3 -i error "$w/sdcc.log")"
        fi
      done
    done
  done
done

# The Makefile rules of --help, of the README and of the man page, as written, for names
# that are no C name as they stand; both files' effects in one program.
wheres=(help readme)
if command -v help2man >/dev/null && command -v man >/dev/null; then
  sh "$src/packaging/cli-man-page.sh" "$cli" "$src/packaging/fx2asm-cli.h2m" "$tmp/fx2asm-cli.1" &&
    wheres+=(man) || miss "the man page could not be made"
fi
for where in "${wheres[@]}"; do
  w=$tmp/make-$where
  mkdir -p "$w"
  case $where in
    help) "$cli" --help | sed -n '/^Example Makefile rules/,$p' | sed -n 's/^  //p' >"$w/Makefile" ;;
    readme) sed -n '/^    sfx_prefix = /,/^$/p' "$src/README.md" | sed -n 's/^    //p' >"$w/Makefile" ;;
    man) MANWIDTH=200 man -l "$tmp/fx2asm-cli.1" 2>/dev/null | sed -n '/^EXAMPLES/,/^SEE ALSO/p' |
           sed -n '/sfx_prefix =/,/^$/p' | sed 's/^ *//' >"$w/Makefile" ;;
  esac
  [ "$(grep -c 'fx2asm-cli --format [ch] ' "$w/Makefile")" = 2 ] || miss "$where: no rules in $(cat "$w/Makefile")"
  # Every name the rules claim, separators first, last, doubled and mixed among them.
  names=(my-sfx 2sfx _lead trail- double--dash a..b mid_-_x)
  for name in "${names[@]}"; do
    cp "$src/examples/demo.fx" "$w/$name.fx"
    printf '#include "%s.h"\n' "$name" >>"$w/main.c"
  done
  printf '%s\n' 'int main(void) {' \
    '  return SFX_my_sfx_table[0] == SFX_my_sfx_0 && SFX_2sfx_table_COUNT == 4 &&' \
    '    SFX_lead_table_COUNT + SFX_trail_table_COUNT + SFX_double_dash_table_COUNT +' \
    '    SFX_a_b_table_COUNT + SFX_mid_x_table_COUNT == 20 ? 0 : 1;' \
    '}' >>"$w/main.c"
  if (cd "$w" && PATH=$(dirname "$cli"):$PATH make -s "${names[@]/%/.h}" "${names[@]/%/.c}" &&
      cc -std=c99 -Wall -Wextra -Werror -o main main.c "${names[@]/%/.c}" && ./main) >"$w/make.log" 2>&1; then
    pass
  else
    miss "the Makefile rules of the $where: $(grep -v warning "$w/make.log" | head -n 3)"
  fi
done

echo "$checks checks passed, $failures failed"
[ "$failures" -eq 0 ] && [ "$checks" -gt 0 ] || fail "$failures of the checks failed"
echo "PASS"
