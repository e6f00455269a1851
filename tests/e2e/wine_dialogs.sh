#!/usr/bin/env bash
# The cross-built fx2asm.exe under Wine with its real common dialogs and message
# boxes on a private Xvfb display, driven with xdotool. One Wine prefix serves
# every scenario: the OsFiles contract checks on the Windows file calls;
# conversions of the example and of every fixture with Yes and
# with No, byte for byte as the Linux program writes them; cancels in both file
# dialogs; a destination in a missing folder; an existing hidden destination; a
# destination that only the write-only second open accepts. Wine's relay log
# shows the system calls the program makes, and their arguments are checked.
# Usage: wine_dialogs.sh PATH-TO-LINUX-FX2ASM
#   FX_SOURCE names the source tree, FX_WINDOWS_EXE the .exe (empty: skipped).
set -uo pipefail
linux_exe=${1:?usage: wine_dialogs.sh PATH-TO-LINUX-FX2ASM}
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
exe=${FX_WINDOWS_EXE:-}

# shellcheck source=lib/common.sh
source "$src/tests/e2e/lib/common.sh" wine
[ -n "$exe" ] || skip "the Windows program's tests under Wine: no fx2asm.exe was built" \
  "(FX_WINDOWS_EXE is empty)"
# shellcheck source=lib/wine_gui.sh
source "$src/tests/e2e/lib/wine_gui.sh"

# The file calls' contract on Windows' own, by the test program built with the .exe.
step "the OsFiles contract"
contract=$(dirname "$exe")/os_files_contract.exe
[ -f "$contract" ] || fail "no os_files_contract.exe next to $exe"
mkdir -p "$work/contract"
timeout 120 wine "$contract" "$(winpath "$work/contract")" >"$tmp/contract.out" 2>&1 ||
  { cat "$tmp/contract.out" >&2; fail "the Windows file calls break the OsFiles contract"; }
grep -qx 'PASS' < <(tr -d '\r' <"$tmp/contract.out") || fail "the contract program gave no PASS"
rm -rf "$work/contract"

demo=$work/demo.fx
cp "$src/examples/demo.fx" "$demo" || fail "examples/demo.fx is missing"
demo_size=$(stat -c %s "$demo")
effects=$(grep -c '<Fx>' "$demo")

step "the example with Yes: listing and system calls"
start_program
choose_input "$demo"
[ "$next" = save ] || fail "the example was not loaded"
finish_conversion "$work/si.asm" y
cmp "$work/si.asm" "$src/examples/demo-si.asm" || fail "the listing with Yes differs"
listing_size=$(stat -c %s "$work/si.asm")
expect_calls <<EOF
HeapCreate(00000000,00001000,00000000)
InitCommonControlsEx
CoInitialize(00000000)
GetOpenFileNameA
  dialog file = L"", dir = L""
CreateFileA("$(logpath "$demo")",80000000,00000001,00000000,00000003,00000080,00000000)
GetFileSize
ReadFile($demo_size)
CloseHandle
GetSaveFileNameA
  dialog file = L"efectos.asm", dir = L""
CreateFileA("$(logpath "$work/si.asm")",c0000000,00000001,00000000,00000002,00000080,00000000)
MessageBoxA(00000000,"\xbfDeseas hacer el volcado de canal de ruidos?","Volcado de ruidos",00000004)
  text on the private heap
WriteFile($listing_size)
CloseHandle
MessageBoxA(00000000,"Total de efectos convertidos: $effects","Hecho!",00000000)
  text on the private heap
HeapDestroy(the private heap)
ExitProcess(00000000)
EOF

# Windows refuses the first open (CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL) for a
# hidden file; Wine lets it through, so the next scenario is the one that
# takes the second open.
step "the example with No, over an existing hidden file"
printf 'an older and much longer listing that must not survive\r\n%.0s' $(seq 200) \
  >"$work/oculto.asm"
timeout 60 wine cmd /c attrib +h "$(winpath "$work/oculto.asm")" >/dev/null 2>&1
# attrib prints the attribute letters in the columns before the path.
hidden() { timeout 60 wine cmd /c attrib "$(winpath "$work/oculto.asm")" 2>/dev/null |
             head -n1 | cut -c1-11 | grep -q H; }
hidden || fail "could not make the destination hidden"
start_program
choose_input "$demo"
finish_conversion "$work/oculto.asm" n
cmp "$work/oculto.asm" "$src/examples/demo-no.asm" || fail "the hidden file was not overwritten"
hidden || fail "the hidden file lost its attribute"

# Holds the file $2 open in another Windows process, letting others do $1
# ("write" or "none"; see share_holder.c) until release_file.
hold_file() {
  # The last holder's output goes first: read before the new holder's shell has
  # truncated it, its "held" would pass for the new one's.
  rm -f "$tmp/release" "$tmp/holder.out"
  (exec timeout 120 wine "$tmp/holder.exe" "$1" "$(winpath "$2")" "$(winpath "$tmp/release")") \
    >"$tmp/holder.out" 2>&1 &
  holder_pid=$!
  local deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    grep -q held "$tmp/holder.out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q held "$tmp/holder.out" || fail "the helper did not say within 60 s that it holds $2 open"
}
release_file() {
  touch "$tmp/release"
  wait "$holder_pid"
}

if command -v i686-w64-mingw32-gcc >/dev/null; then
  i686-w64-mingw32-gcc -O2 -o "$tmp/holder.exe" "$helpers/share_holder.c" ||
    fail "could not build the helper that holds files open"

  step "a destination that only the second, write-only open accepts"
  printf 'previous content\r\n' >"$work/compartido.asm"
  hold_file write "$work/compartido.asm"
  start_program
  choose_input "$demo"
  finish_conversion "$work/compartido.asm" y
  release_file
  cmp "$work/compartido.asm" "$src/examples/demo-si.asm" ||
    fail "the file opened by the second attempt holds the wrong listing"
  calls >"$tmp/calls.all"
  grep -F -m1 -A2 "CreateFileA(\"$(logpath "$work/compartido.asm")" "$tmp/calls.all" \
    >"$tmp/calls.got"
  diff -u - "$tmp/calls.got" >&2 <<EOF || fail "the two opens were not made as expected"
CreateFileA("$(logpath "$work/compartido.asm")",c0000000,00000001,00000000,00000002,00000080,00000000)
  failed
CreateFileA("$(logpath "$work/compartido.asm")",40000000,00000001,00000000,00000005,00000000,00000000)
EOF

  step "a destination that cannot be opened at all: the save dialog comes back"
  printf 'locked content\r\n' >"$work/bloqueado.asm"
  hold_file none "$work/bloqueado.asm"
  start_program
  choose_input "$demo"
  find_window "$save_title"
  save=$window
  focus "$save"
  type_name "$(winpath "$work/bloqueado.asm")"
  wait_gone "$save"
  find_window "$save_title"
  [ "$window" != "$save" ] || fail "the first save dialog is still there"
  is_shown 'Error!' && fail "a message came with the refused destination"
  focus "$window"
  type_name "$(winpath "$work/si.asm")"
  finish_conversion_after_save y
  release_file
  [ "$(cat "$work/bloqueado.asm")" = $'locked content\r' ] || fail "the locked file was changed"
  cmp "$work/si.asm" "$src/examples/demo-si.asm" || fail "the listing after the retry differs"
  calls | sed -n '/^GetSaveFileNameA/,/^MessageBoxA/p' >"$tmp/calls.got"
  diff -u - "$tmp/calls.got" >&2 <<EOF || fail "unexpected calls around the refused destination"
GetSaveFileNameA
  dialog file = L"efectos.asm", dir = L""
CreateFileA("$(logpath "$work/bloqueado.asm")",c0000000,00000001,00000000,00000002,00000080,00000000)
  failed
CreateFileA("$(logpath "$work/bloqueado.asm")",40000000,00000001,00000000,00000005,00000000,00000000)
  failed
GetSaveFileNameA
  dialog file = L"efectos.asm", dir = L""
CreateFileA("$(logpath "$work/si.asm")",c0000000,00000001,00000000,00000002,00000080,00000000)
MessageBoxA(00000000,"\xbfDeseas hacer el volcado de canal de ruidos?","Volcado de ruidos",00000004)
EOF
else
  echo "   NOTE: i686-w64-mingw32-gcc is missing: the scenarios that hold a file open were left out"
fi

step "cancel in the open dialog"
before=$(ls -A "$work")
start_program
find_window "$open_title"
focus "$window"
keys Escape
find_window 'Error!'
is_shown "$save_title" && fail "the save dialog appeared after a cancelled open dialog"
focus "$window"
keys Return
expect_exit 0
[ "$(ls -A "$work")" = "$before" ] || fail "files appeared after a cancelled open dialog"
expect_calls <<EOF
HeapCreate(00000000,00001000,00000000)
InitCommonControlsEx
CoInitialize(00000000)
GetOpenFileNameA
  dialog file = L"", dir = L""
MessageBoxA(00000000,"Ha ocurrido un error intentando abrir el archivo","Error!",00000000)
  text on the private heap
HeapDestroy(the private heap)
ExitProcess(00000000)
EOF

step "cancel in the save dialog"
start_program
choose_input "$demo"
find_window "$save_title"
focus "$window"
keys Escape
find_window 'Error!'
focus "$window"
keys Return
expect_exit 0
[ "$(ls -A "$work")" = "$before" ] || fail "a file appeared after a cancelled save dialog"
calls | sed -n '/^GetSaveFileNameA/,$p' >"$tmp/calls.got"
diff -u - "$tmp/calls.got" >&2 <<EOF || fail "unexpected system calls after the save dialog"
GetSaveFileNameA
  dialog file = L"efectos.asm", dir = L""
MessageBoxA(00000000,"No se ha podido crear el archivo de destino","Error!",00000000)
  text on the private heap
HeapDestroy(the private heap)
ExitProcess(00000000)
EOF

step "a destination in a folder that does not exist"
start_program
choose_input "$demo"
find_window "$save_title"
save=$window
unnamed_windows >"$tmp/unnamed.before"
focus "$save"
type_name "$(winpath "$work/no-existe/efectos.asm")"
# Either the dialog refuses the name itself (a new untitled box over it) or it
# closes and the program opens it again after the failed create.
refusal=
deadline=$((SECONDS + 20))
while [ "$SECONDS" -lt "$deadline" ]; do
  refusal=$(unnamed_windows | comm -13 "$tmp/unnamed.before" - | head -n1)
  [ -n "$refusal" ] && break
  is_shown "$save_title" || break
  sleep 0.2
done
if [ -n "$refusal" ]; then
  echo "   seen: the save dialog refused the name itself and stayed open"
  sleep 0.5
  for attempt in 1 2 3; do
    focus "$refusal"
    keys Return
    wait_gone "$refusal" 5 try && break
    [ "$attempt" = 3 ] && fail "the box refusing the name did not close"
  done
  is_shown "$save_title" || fail "the save dialog closed after refusing the name"
else
  echo "   seen: the save dialog closed and came back"
  wait_gone "$save"
fi
finish_conversion "$work/si.asm" y
[ ! -e "$work/no-existe" ] || fail "the missing folder was created"
cmp "$work/si.asm" "$src/examples/demo-si.asm" || fail "the listing after the retry differs"
if [ -n "$refusal" ]; then
  calls | grep -q no-existe && fail "the refused name reached CreateFileA"
else
  calls | grep -A1 '^CreateFileA(.*no-existe' | grep -q '^  failed' ||
    fail "the name in the missing folder was not refused by CreateFileA"
fi

step "a large effects file with Yes and with No, as the Linux program does it"
big=$work/grande.fx
python3 "$helpers/make_effects.py" "$big" || fail "could not write the large effects file"
big_size=$(stat -c %s "$big")
for answer in s n; do
  python3 "$helpers/linux_session.py" "$linux_exe" "$big" "$tmp/linux-grande.asm" "$answer" \
    >"$tmp/session.want" || fail "the Linux program failed on the large file"
  session "$big" "$work/grande-$answer.asm" "${answer/s/y}" >"$tmp/session.got"
  diff -u "$tmp/session.want" "$tmp/session.got" >&2 ||
    fail "the large file, answer $answer: the dialogs differ from the Linux program's"
  cmp "$work/grande-$answer.asm" "$tmp/linux-grande.asm" ||
    fail "the large file, answer $answer: listings differ"
  # Read in pieces of 16384 bytes; written in blocks of at most 4095 that add up.
  calls | sed -n 's/^ReadFile(\(.*\))$/\1/p' >"$tmp/reads.got"
  for ((left = big_size; left > 0; left -= 16384)); do
    echo $((left < 16384 ? left : 16384))
  done >"$tmp/reads.want"
  diff -u "$tmp/reads.want" "$tmp/reads.got" >&2 || fail "the large file was not read in pieces"
  calls | sed -n 's/^WriteFile(\(.*\))$/\1/p' >"$tmp/writes"
  listing_size=$(stat -c %s "$work/grande-$answer.asm")
  awk -v want="$listing_size" '$1 > 4095 || $1 <= 0 { bad = 1 } { sum += $1 }
       END { exit !(sum == want && !bad && NR > 1) }' "$tmp/writes" ||
    fail "the listing was not written in blocks of at most 4095 bytes: $(tr '\n' ' ' <"$tmp/writes")"
  echo "   answer $answer: same listing ($listing_size bytes in $(wc -l <"$tmp/writes") writes)"
done

step "every fixture with Yes and with No, as the Linux program does it"
n=0
while IFS= read -r fixture; do
  name=${fixture#"$src"/}
  for answer in s n; do
    n=$((n + 1))
    input=$work/input-$n.${fixture##*.}
    cp "$fixture" "$input"
    python3 "$helpers/linux_session.py" "$linux_exe" "$input" "$tmp/linux-$n.asm" "$answer" \
      >"$tmp/session.want" || fail "the Linux program failed on $name"
    session "$input" "$work/out-$n.asm" "${answer/s/y}" >"$tmp/session.got"
    diff -u "$tmp/session.want" "$tmp/session.got" >&2 ||
      fail "$name, answer $answer: the dialogs differ from the Linux program's"
    if [ -e "$tmp/linux-$n.asm" ]; then
      cmp "$work/out-$n.asm" "$tmp/linux-$n.asm" || fail "$name, answer $answer: listings differ"
      echo "   $name, answer $answer: same listing ($(stat -c %s "$work/out-$n.asm") bytes, at $((SECONDS - started)) s)"
    else
      [ ! -e "$work/out-$n.asm" ] || fail "$name, answer $answer: a listing only on Windows"
      echo "   $name, answer $answer: no listing; dialogs: $(grep -vx -- -- "$tmp/session.got" |
                                                             tr '\n' ' ')"
    fi
  done
done < <(find "$src/tests/fixtures" -type f \( -name '*.fx' -o -name '*.xml' \) | sort)
[ "$n" -gt 0 ] || fail "no fixtures found"

echo "PASS after $((SECONDS - started)) s"
