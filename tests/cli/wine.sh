#!/usr/bin/env bash
# The cross-built fx2asm-cli.exe under Wine (a console program: no display): a 32-bit
# console image that needs only Windows' own DLLs, and for every case the same exit
# status, standard output, standard error and output file bytes as the Linux program:
# conversions in every format, listings of generated files, standard input, a
# replaced destination, and the failures (each system giving its own reason); names
# beyond ASCII; Windows' other spellings of one file; the OsFiles contract on the
# command line's wide file backend.
# Usage: wine.sh PATH-TO-LINUX-FX2ASM-CLI
#   FX_SOURCE names the source tree; FX_WINDOWS_EXE the fx2asm.exe beside which the
#   build leaves fx2asm-cli.exe (empty: skipped).
set -uo pipefail
linux=${1:?usage: wine.sh PATH-TO-LINUX-FX2ASM-CLI}
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" cli-wine
# Wine's server for the private prefix ends before the folder goes.
cleanup_more() {
  [ -d "$tmp/prefix" ] && WINEPREFIX=$tmp/prefix timeout 30 wineserver -k 2>/dev/null
}
[ -n "${FX_WINDOWS_EXE:-}" ] || skip "fx2asm-cli.exe under Wine: no Windows build (FX_WINDOWS_EXE is empty)"
exe=$(dirname "$FX_WINDOWS_EXE")/fx2asm-cli.exe
need_tools wine wineboot wineserver winepath i686-w64-mingw32-objdump python3 timeout
if [ -e /usr/lib/wine/wine64 ] && [ ! -x /usr/lib/wine/wine ]; then
  skip "32-bit Wine is not installed (package wine32:i386)"
fi
failures=0
# A check that did not hold: said and counted; the test goes on with the others.
miss() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
[ -f "$exe" ] || fail "no $exe beside $FX_WINDOWS_EXE"

headers=$(i686-w64-mingw32-objdump -p "$exe")
grep -q '^Magic.*(PE32)$' <<<"$headers" || miss "not a 32-bit (PE32) image"
grep -q '^Subsystem.*(Windows CUI)$' <<<"$headers" || miss "not a console program"
unexpected=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr '[:upper:]' '[:lower:]' |
             grep -Ev '^(kernel32|msvcrt|user32|advapi32)\.dll$')
[ -z "$unexpected" ] || miss "imports DLLs that Windows does not ship: $unexpected"

mkdir -p "$tmp/home" "$tmp/linux" "$tmp/windows"
export HOME=$tmp/home WINEPREFIX=$tmp/prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
timeout -k 10 300 wineboot -i >"$tmp/wineboot.log" 2>&1 || {
  rc=$?
  tail "$tmp/wineboot.log"
  [ "$rc" = 124 ] || [ "$rc" = 137 ] && fail "wineboot -i was still running after 300 s"
  skip "wineboot failed"
}
cp "$exe" "$tmp/windows/fx2asm-cli.exe"

# The OsFiles contract on the command line's own (wide) file backend.
contract=$(dirname "$FX_WINDOWS_EXE")/os_files_contract_wide.exe
[ -f "$contract" ] || fail "no os_files_contract_wide.exe beside $FX_WINDOWS_EXE"
mkdir -p "$tmp/contract"
(cd "$tmp/contract" && timeout 120 wine "$contract" . >"$tmp/contract.out" 2>&1) ||
  miss "the wide file backend breaks the OsFiles contract: $(tr -d '\r' <"$tmp/contract.out")"
grep -qx 'PASS' < <(tr -d '\r' <"$tmp/contract.out") || miss "the wide contract program gave no PASS"

# The same inputs in both folders, with relative names so messages match.
python3 "$src/tests/cli/make_effects.py" "$tmp/gen" >/dev/null
for side in linux windows; do
  cp "$src/examples/demo.fx" "$tmp/gen/many.fx" "$tmp/gen/odd.fx" "$tmp/gen/latin1.fx" \
     "$tmp/gen/damaged.fx" "$tmp/$side/"
  printf '<?xml version="1.0"?>\n\n   <<\n' >"$tmp/$side/noroot.fx"
  printf 'previous' >"$tmp/$side/old.asm"
  mkdir "$tmp/$side/wav"
done

# One case: both programs in their folder; status, stdout, stderr and out.* compared.
n=0
case_() { # stdin-file args...
  local input=$1
  shift
  n=$((n + 1))
  (cd "$tmp/linux" && "$linux" "$@" <"$input" >"stdout$n" 2>"stderr$n"; echo $? >"status$n")
  (cd "$tmp/windows" && timeout 60 wine fx2asm-cli.exe "$@" <"$input" >"stdout$n" 2>"stderr$n"
   echo $? >"status$n")
  # The system's reason after a failure is in each system's words: both must give one.
  local side
  for side in linux windows; do
    sed -E 's/^(fx2asm-cli: .*error: cannot [^:]*): [^ ].*$/\1: REASON/' "$tmp/$side/stderr$n" \
      >"$tmp/$side/reasons$n"
  done
  for f in "status$n" "stdout$n" "reasons$n" out.asm out.h out.bin out.html old.asm \
           wav/EFECTO0.wav wav/EFECTO3.wav "${outputs[@]}"; do
    if [ -e "$tmp/linux/$f" ] || [ -e "$tmp/windows/$f" ]; then
      cmp -s "$tmp/linux/$f" "$tmp/windows/$f" ||
        miss "$* ($f): Linux $(head -c 200 "$tmp/linux/$f" 2>&1) / Windows $(head -c 200 "$tmp/windows/$f" 2>&1)"
    fi
  done
  for f in "${outputs[@]}"; do
    [ -s "$tmp/windows/$f" ] || miss "$*: Windows wrote no $f"
  done
  rm -f "$tmp"/*/out.* "$tmp"/*/wav/* "${outputs[@]/#/$tmp/linux/}" "${outputs[@]/#/$tmp/windows/}"
  outputs=()
}
# More files a case writes, compared like out.*.
outputs=()
null=/dev/null
case_ $null -o out.asm demo.fx
case_ $null --no-noise -o out.asm demo.fx
case_ $null -o out.asm many.fx
case_ $null --no-noise -o out.asm odd.fx
case_ $null --comments utf8 --eol lf -o out.asm latin1.fx
case_ $null --syntax sdas --table T --label-prefix SFX -o out.asm odd.fx
case_ $null --format c --table T -o out.h many.fx
case_ $null --format bin --table T --org 0x8000 -o out.bin odd.fx
case_ $null --list latin1.fx
case_ $null -o - demo.fx
case_ "$tmp/linux/demo.fx" --no-noise -
case_ $null -o old.asm demo.fx
case_ $null --keep-going -o out.asm damaged.fx
case_ $null -o out.asm damaged.fx
case_ $null -o out.asm noroot.fx
case_ $null -o out.asm missing.fx
case_ $null -o out.asm --bogus demo.fx
case_ $null -o out.asm demo.fx many.fx
case_ $null --strict -o out.asm odd.fx
case_ $null -o nodir/out.asm demo.fx
case_ $null --player --machine spectrum --channel a -o out.asm demo.fx
case_ $null --player-only --machine cpc --syntax sdas --no-noise
case_ $null --player demo.fx
case_ $null --preview out.html --wav wav --machine cpc demo.fx
case_ $null --preview nodir/out.html demo.fx
# Names beyond ASCII, in UTF-8 on the Linux side, come through the wide Windows calls:
# the input, the output beside it, in an existing folder, and a preview page.
for side in linux windows; do
  cp "$src/examples/demo.fx" "$tmp/$side/ñandú.fx"
  mkdir -p "$tmp/$side/dír"
done
outputs=(ñandú.asm)
case_ $null ñandú.fx
outputs=(dír/ñandú.c)
case_ $null --format c --output-dir dír ñandú.fx
outputs=(página.html)
case_ $null --preview página.html ñandú.fx

# The same file under Windows' other spellings of its name: a usage error, nothing touched.
win_path=$(cd "$tmp/windows" && winepath -w "$PWD/demo.fx" 2>/dev/null)
cp "$tmp/windows/demo.fx" "$tmp/windows/case.fx"
while IFS='|' read -r output input; do
  (cd "$tmp/windows" && timeout 60 wine fx2asm-cli.exe -o "$output" "$input" >/dev/null 2>err.txt)
  got=$?
  [ "$got" = 2 ] || miss "-o $output $input under Windows: status $got ($(cat "$tmp/windows/err.txt"))"
  grep -q "would overwrite the input" "$tmp/windows/err.txt" ||
    miss "-o $output $input under Windows: $(cat "$tmp/windows/err.txt")"
  cmp -s "$tmp/windows/$input" "$src/examples/demo.fx" || miss "-o $output $input: the input changed"
done <<EOF_CASES
CASE.FX|case.fx
demo.fx.|demo.fx
$win_path|demo.fx
EOF_CASES
# Windows' reasons are its own words, on one line.
grep -qh 'missing.fx: error: cannot open the file: [^ ]' "$tmp"/windows/stderr* ||
  miss "no system reason from Windows for a missing input"

# Ctrl-C at a terminal while a large output is being written: the temporary file beside
# the destination is removed, the destination keeps what it held, status 130.
python3 - "$tmp/windows" <<'PY' || miss "Ctrl-C while writing"
import base64, os, pty, sys, time
os.chdir(sys.argv[1])
frames = 3_000_000  # a 63 MB listing: writing it takes long enough to be caught
with open("big.fx", "w") as f:
    f.write("<FxFile><Fx><Name>B</Name><Volumes>" + base64.b64encode(b"\5" * frames).decode() +
            "</Volumes><Noises>" + base64.b64encode(b"\1" * frames).decode() +
            "</Noises><Frequencies>" + "<int>300</int>" * frames + "</Frequencies></Fx></FxFile>")
with open("big.asm", "w") as f:
    f.write("old")
pid, terminal = pty.fork()
if pid == 0:
    os.execvp("timeout", ["timeout", "120", "wine", "fx2asm-cli.exe", "-o", "big.asm", "big.fx"])
def temporary():
    return [n for n in os.listdir(".") if n.startswith(".fx2asm-")]
for _ in range(6000):
    if temporary():
        break
    time.sleep(0.005)
seen = temporary()
os.write(terminal, b"\x03")
try:
    while os.read(terminal, 4096):
        pass
except OSError:
    pass
status = os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1])
left, kept = temporary(), open("big.asm").read(3) == "old"
os.unlink("big.fx")
os.unlink("big.asm")
if not seen or status != 130 or left or not kept:
    sys.exit(f"Ctrl-C: temporary seen {seen}, status {status}, left {left}, destination kept {kept}")
PY

for s in 0 1 2; do
  grep -qx "$s" "$tmp"/linux/status* || miss "no case ended with status $s"
done

[ "$failures" = 0 ] || fail "$failures of the checks failed"
echo "PASS ($n cases)"
