#!/usr/bin/env bash
# The cross-built 32-bit programs under Wine given effects files whose trees cannot fit
# in their 2 GiB of address space (the images are not large-address-aware), from
# make_oversized.py: deep nesting and many tiny elements. fx2asm.exe must go through
# its dialogs and end with a message and exit status 0; fx2asm-cli.exe, when the build
# left it beside fx2asm.exe, must end with status 1 and one line on standard error.
# Neither may crash or hang. Prints each run's peak memory. About two minutes: run by
# scripts/fuzz.sh --limits, not by the test command.
# Usage: wine.sh   (FX_SOURCE names the source tree, FX_WINDOWS_EXE the .exe)
set -uo pipefail
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
exe=${FX_WINDOWS_EXE:-}

# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" wine-limits
[ -n "$exe" ] || skip "the programs at their memory limits: no fx2asm.exe was built" \
  "(FX_WINDOWS_EXE is empty)"
# shellcheck source=../e2e/lib/wine_gui.sh
source "$src/tests/e2e/lib/wine_gui.sh"
need_tools i686-w64-mingw32-objdump pgrep iconv
cli=$(dirname "$exe")/fx2asm-cli.exe
# The sizes below are for 2 GiB of address space: no IMAGE_FILE_LARGE_ADDRESS_AWARE.
for image in "$exe" "$cli"; do
  [ -f "$image" ] || continue
  flags=$(i686-w64-mingw32-objdump -p "$image" | awk '/^Characteristics/ { print $2; exit }')
  [[ $flags =~ ^0x[0-9a-f]+$ ]] || fail "no header characteristics in $image"
  (((flags & 0x20) == 0)) || fail "$image is large-address-aware: the sizes here no longer fail"
done
cp "$exe" "$work/fx2asm.exe"
[ -f "$cli" ] && cp "$cli" "$work/fx2asm-cli.exe"

# Peak resident and virtual sizes in MiB of the process named $1 in this prefix,
# sampled until $tmp/sampled appears; written to $tmp/memory.
sample_memory() {
  local pid= rss=0 vm=0 r v candidate
  while [ -d "$tmp" ] && [ ! -e "$tmp/sampled" ]; do
    if [ -z "$pid" ] || [ ! -e "/proc/$pid" ]; then
      pid=
      for candidate in $(pgrep -x "$1"); do
        tr '\0' '\n' <"/proc/$candidate/environ" 2>/dev/null |
          grep -qxF "WINEPREFIX=$WINEPREFIX" && pid=$candidate && break
      done
    fi
    if [ -n "$pid" ] && read -r r v < <(awk '/^VmHWM/ { r = $2 } /^VmSize/ { v = $2 }
                                 END { print r + 0, v + 0 }' "/proc/$pid/status" 2>/dev/null); then
      ((r > rss)) && rss=$r
      ((v > vm)) && vm=$v
    fi
    sleep 0.2
  done
  [ -d "$tmp" ] && echo "$((rss / 1024)) $((vm / 1024))" >"$tmp/memory"
}

# Runs "$@" while sampling the process named $1 (as Linux shows it); then peak tells.
sampled() {
  rm -f "$tmp/sampled"
  sample_memory "$1" &
  local sampler=$!
  shift
  "$@"
  local rc=$?
  touch "$tmp/sampled"
  wait "$sampler"
  return "$rc"
}
peak() { echo "   peak resident / virtual MiB: $(cat "$tmp/memory")"; }

# The message that ends a run on a tree cut short for memory: the effect before the
# oversized one and the oversized one itself, then where the load stopped.
total='Total de efectos convertidos: 2'
damaged=$'Atenci\xf3n: el archivo de efectos est\xe1 da\xf1ado y el listado puede estar incompleto'
nomemory=$(printf '%s' "Hecho![|]$total\\\\n\\\\n$damaged: l"$'\xed'"nea 2, columna [0-9]+: no hay memoria" \
             " suficiente" | iconv -f cp1252 -t utf-8)

# One run of fx2asm.exe: shape, MiB.
gui_case() {
  local input=$work/$1.fx
  python3 "$src/tests/limits/make_oversized.py" "$input" "$1" "$2" || fail "could not write $input"
  step "fx2asm.exe, $1, $2 MiB"
  session_wait=120 program_timeout=600 sampled fx2asm.exe \
    session "$input" "$work/$1.asm" n >"$tmp/session.got"
  peak
  tail -n1 "$tmp/session.got"
  printf 'open\nsave\nquestion\nmessage Hecho!\n--\n' >"$tmp/session.want"
  diff -u "$tmp/session.want" <(head -n -1 "$tmp/session.got") >&2 ||
    fail "$1: not the dialogs of a damaged file"
  tail -n1 "$tmp/session.got" | grep -Eqx "$nomemory" || fail "$1: not the out-of-memory message"
  grep -q '^;Antes' "$work/$1.asm" || fail "$1: the listing lacks the effect before the oversized one"
  rm -f "$input" "$work/$1.asm"
}

# One run of fx2asm-cli.exe: shape, MiB, where the input comes from (file or stdin).
cli_case() {
  local input=$work/$1.fx rc=0 from=${3/stdin/standard input}
  python3 "$src/tests/limits/make_oversized.py" "$input" "$1" "$2" || fail "could not write $input"
  step "fx2asm-cli.exe, $1, $2 MiB, from $from"
  if [ "$3" = file ]; then
    (cd "$work" && sampled fx2asm-cli.exe timeout 600 wine fx2asm-cli.exe -o out.asm "$1.fx") \
      >"$tmp/cli.out" 2>"$tmp/cli.err" || rc=$?
  else
    (cd "$work" && sampled fx2asm-cli.exe timeout 600 wine fx2asm-cli.exe -o out.asm - <"$1.fx") \
      >"$tmp/cli.out" 2>"$tmp/cli.err" || rc=$?
  fi
  peak
  cat "$tmp/cli.err"
  [ "$rc" = 1 ] || fail "$1 from $from: status $rc, expected 1"
  [ "$(wc -l <"$tmp/cli.err")" = 1 ] || fail "$1 from $from: not one line on standard error"
  grep -q '^fx2asm-cli: .*out of memory' "$tmp/cli.err" || fail "$1 from $from: not an out-of-memory error"
  rm -f "$input" "$work/out.asm"
}

# Sizes from the runs' own use: a deep effect takes about 46 bytes of memory per input
# byte (a node record and the parser's tag per "<a>"), a flat one about 11 (a node record
# per "<a/>", and the arena's first block as large as the file); both stop near two
# thirds of the file. From standard input the command-line converter holds the whole
# input first, so there a file over 1 GiB is what does not fit.
gui_case deep 48
gui_case flat 192
if [ -f "$work/fx2asm-cli.exe" ]; then
  cli_case deep 48 file
  cli_case flat 1200 stdin
else
  echo "   NOTE: no fx2asm-cli.exe beside $exe: its cases were left out"
fi

echo "PASS after $((SECONDS - started)) s"
