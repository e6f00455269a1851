#!/usr/bin/env bash
# fx2asm-cli's failures through the real program: for every error path the exit
# status, one line on standard error in the "fx2asm-cli: FILE:LINE:COLUMN: error:"
# form, nothing on standard output, and the previous destination left as it was;
# warnings, --strict and --keep-going; a full device; standard input and output.
# Usage: errors.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE names the source tree)
set -uo pipefail
cli=${1:?usage: errors.sh PATH-TO-FX2ASM-CLI}
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" cli-errors
# Folders made unwritable by the tests must be removable.
cleanup_more() { chmod -R u+w "$tmp"; }
cd "$tmp" || fail "cannot enter $tmp"
failures=0
# A check that did not hold: said and counted; the test goes on with the others.
miss() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cp "$src/examples/demo.fx" demo.fx
printf '<FxFile><Fx><Name>a</Name></Fx>\n  <Fx><Name>roto</Fx>\n' >damaged.fx
printf '<?xml version="1.0"?>\n\n   <<\n' >noroot.fx
: >empty.fx
cat >odd.fx <<'XML'
<FxFile>
  <Fx><Name>Raro</Name><Volumes>EBAQEA==</Volumes><Noises>ICAgIA==</Noises>
    <Frequencies><int>255</int><int>5000</int><int>511</int><int>1</int></Frequencies></Fx>
</FxFile>
XML
printf '<FxFile><Fx><Name>Fin</Name><Volumes>AQ==</Volumes><Noises>AA==</Noises>%s' \
  '<Frequencies><int>767</int></Frequencies></Fx></FxFile>' >endmark.fx
old='the previous content'

# Runs the program with a fresh previous destination prev.out; checks status,
# the one stderr line (a regular expression) and that prev.out is untouched.
expect() { # name status stderr-pattern args...
  local name=$1 status=$2 pattern=$3
  shift 3
  printf '%s' "$old" >prev.out
  "$cli" "$@" >out.txt 2>err.txt </dev/null
  local got=$?
  [ "$got" = "$status" ] || miss "$name: status $got, expected $status ($(cat err.txt))"
  [ "$(wc -l <err.txt)" = 1 ] || miss "$name: $(wc -l <err.txt) lines on stderr: $(cat err.txt)"
  grep -Eq "^fx2asm-cli: $pattern\$" err.txt || miss "$name: stderr '$(cat err.txt)'"
  [ ! -s out.txt ] || miss "$name: wrote to standard output"
  [ "$(cat prev.out)" = "$old" ] || miss "$name: the previous destination changed"
  ls ./*.tmp >/dev/null 2>&1 && miss "$name: left a temporary file: $(ls ./*.tmp)"
}

# Usage errors: status 2.
expect "unknown option" 2 "error: .*--bogus.*" --bogus demo.fx -o prev.out
expect "missing value" 2 "error: .*--output.*" demo.fx -o
expect "bad format" 2 "error: --format: .*" --format pdf -o prev.out demo.fx
expect "-o with two inputs" 2 "error: -o takes one input, 2 were given.*" -o prev.out demo.fx demo.fx
expect "no input" 2 "error: no input files.*" -o prev.out
expect "two standard inputs" 2 "error: standard input .* once.*" - -
expect "mixed-case directive" 2 "error: --directive 'Db'.*" --directive Db -o prev.out demo.fx
expect "bad label prefix" 2 "error: --label-prefix '1x'.*" --label-prefix 1x -o prev.out demo.fx
expect "table clashes" 2 "error: --table 'EFECTO3' is the label of an effect.*" --table EFECTO3 -o prev.out demo.fx
expect "bad origin" 2 "error: --org '70000'.*" --format bin --org 70000 -o prev.out demo.fx
expect "origin for asm" 2 "error: --org applies to --format bin only.*" --org 0 -o prev.out demo.fx
expect "hex for c" 2 "error: --hex applies to --format asm only.*" --format c --hex h -o prev.out demo.fx
expect "output over its input" 2 "error: the output demo.fx would overwrite the input demo.fx" -o demo.fx demo.fx
expect "two inputs, one output" 2 "error: demo.fx and \./demo.fx would both write .*" --output-dir d demo.fx ./demo.fx
expect "player without machine" 2 "error: --player needs --machine msx, spectrum or cpc.*" --player -o prev.out demo.fx
expect "player-only with an input" 2 "error: --player-only writes the routine alone: give no INPUT.*" --player-only --machine msx -o prev.out demo.fx
expect "player for C" 2 "error: --player writes source: --format asm only.*" --player --machine cpc --format c -o prev.out demo.fx
expect "preview over its input" 2 "error: the preview demo.fx would overwrite the input" --no-noise --preview demo.fx demo.fx
expect "preview of two inputs" 2 "error: --preview and --wav take one input, 2 were given.*" --preview prev.out demo.fx demo.fx

# Inputs that cannot be converted: status 1 and where.
expect "missing input" 1 "missing.fx: error: no such file" -o prev.out missing.fx
expect "empty input" 1 "empty.fx: error: the file is empty" -o prev.out empty.fx
expect "no root element" 1 "noroot.fx:3:5: error: not well-formed \(invalid token\)" -o prev.out noroot.fx
expect "damaged input" 1 "damaged.fx:2:19: error: mismatched tag \(the file is damaged; .*--keep-going.*\)" -o prev.out damaged.fx
expect "unwritable folder" 1 "nodir/x.asm: error: cannot create a new file beside it" -o nodir/x.asm --no-noise demo.fx
expect "preview into a missing folder" 1 "nodir/p.html: error: cannot create a new file beside it" --no-noise --preview nodir/p.html demo.fx
expect "sounds into a missing folder" 1 "nodir: error: no such folder" --no-noise --wav nodir demo.fx
expect "sounds into a file" 1 "prev.out: error: not a folder" --no-noise --wav prev.out demo.fx
expect "sounds into a device" 1 "/dev/null: error: not a folder" --no-noise --wav /dev/null demo.fx
expect "preview of a damaged input" 1 "damaged.fx:2:19: error: mismatched tag .*" --preview prev.out damaged.fx
expect "strict" 1 "endmark.fx: error: effect 0 \"Fin\", frame 0: its first byte is \\\$FF .*" --strict -o prev.out endmark.fx
if [ -w /dev/full ]; then
  expect "full device" 1 "/dev/full: error: cannot write all of it" -o /dev/full demo.fx --no-noise
  "$cli" --help >/dev/full 2>/dev/null; [ $? = 1 ] || miss "--help into /dev/full: not status 1"
  expect "preview into a full device" 1 "/dev/full: error: cannot write all of it" --no-noise --preview /dev/full demo.fx
fi

# Warnings: one line per effect and kind, and the output written anyway.
"$cli" -o odd.asm odd.fx 2>err.txt || miss "warnings failed the run"
for kind in '\$FF' 'volume 16 is above 15' 'tone 5000 is above 4095' 'noise 32 is above 31'; do
  grep -Eq "^fx2asm-cli: odd\.fx: warning: effect 0 \"Raro\", frame [0-9]: .*$kind" err.txt ||
    miss "no warning for $kind: $(cat err.txt)"
done
grep -q 'frame 0: .*(and 1 more frame)' err.txt || miss "the end-mark warning does not count both frames"
[ "$(wc -l <err.txt)" = 4 ] || miss "not one warning line per kind: $(cat err.txt)"
[ -s odd.asm ] || miss "warnings kept the listing from being written"

# --keep-going converts what the damaged file holds, with a warning.
"$cli" --keep-going -o kept.asm damaged.fx 2>err.txt || miss "--keep-going failed"
grep -q '^fx2asm-cli: damaged.fx:2:19: warning: mismatched tag' err.txt || miss "--keep-going: $(cat err.txt)"
grep -q '^;a' kept.asm || miss "--keep-going wrote no listing"

# A destination that is not a regular file is written straight; a pipe as well.
"$cli" -o /dev/null demo.fx 2>/dev/null || miss "-o /dev/null failed"
"$cli" -o - demo.fx 2>/dev/null | cmp -s - "$src/examples/demo-si.asm" || miss "-o - differs"
"$cli" --no-noise - <demo.fx 2>/dev/null | cmp -s - "$src/examples/demo-no.asm" || miss "stdin differs"
cat demo.fx | "$cli" -o piped.asm - 2>/dev/null && cmp -s piped.asm "$src/examples/demo-si.asm" ||
  miss "a pipe as standard input"
"$cli" -o fifo.asm <(cat demo.fx) 2>/dev/null && cmp -s fifo.asm "$src/examples/demo-si.asm" ||
  miss "a pipe as the input path"

# Outputs beside the inputs and in --output-dir, previous files replaced.
mkdir -p sub out && cp demo.fx sub/one.fx && cp demo.fx sub/two.FX
printf 'old' >sub/one.asm
"$cli" sub/one.fx sub/two.FX 2>/dev/null || miss "two inputs"
cmp -s sub/one.asm "$src/examples/demo-si.asm" && cmp -s sub/two.asm "$src/examples/demo-si.asm" ||
  miss "outputs beside the inputs"
"$cli" --format c --output-dir out sub/one.fx 2>/dev/null && [ -s out/one.h ] || miss "--output-dir"
# One input failing does not stop the next, and the status says so.
"$cli" --output-dir out missing.fx sub/two.FX 2>/dev/null; [ $? = 1 ] || miss "a failed input: not status 1"
[ -s out/two.asm ] || miss "the input after a failed one was not converted"

# Memory running out while standard input is read whole: an error for that input, no
# crash. Needs an address-space limit, which the sanitizers' shadow memory cannot live in.
if ! ldd "$cli" 2>/dev/null | grep -q libasan; then
  python3 "$src/tests/limits/make_oversized.py" big.fx flat 300 >/dev/null
  (ulimit -v 600000 && "$cli" -o big.asm - <big.fx >out.txt 2>err.txt)
  got=$?
  [ "$got" = 1 ] || miss "out of memory on standard input: status $got ($(cat err.txt))"
  grep -qx 'fx2asm-cli: <stdin>: error: out of memory' err.txt ||
    miss "out of memory on standard input: stderr '$(cat err.txt)'"
  [ ! -e big.asm ] || miss "out of memory on standard input: wrote big.asm"
  rm -f big.fx
fi

# --list, --help and --version.
"$cli" --list --no-noise demo.fx >list.txt 2>/dev/null || miss "--list failed"
[ "$(head -n 1 list.txt)" = "$(printf '0\tEFECTO0\t2\t5\tDisparo')" ] || miss "--list: $(head -n 1 list.txt)"
[ "$(wc -l <list.txt)" = 4 ] || miss "--list: not one line per effect"
# The player alone on standard output; the preview page and sounds replacing old files.
"$cli" --player-only --machine msx --eol lf >player.asm 2>err.txt && grep -qx 'EFECTO_FRAME:' player.asm ||
  miss "--player-only to standard output: $(cat err.txt)"
printf old >page.html
"$cli" --no-noise --preview page.html --wav . demo.fx 2>err.txt && grep -q '<div class="sound"' page.html &&
  [ -s EFECTO2.wav ] || miss "--preview and --wav: $(cat err.txt)"
for option in --player --player-only --machine --channel --preview --wav; do
  "$cli" --help | grep -q -- "$option " || miss "--help does not show $option"
done
"$cli" --help | grep -q 'fx2asm-cli --format c' || miss "--help shows no Makefile rule"
"$cli" --version | grep -Eq '^fx2asm-cli [0-9]+\.[0-9]+' || miss "--version"

[ "$failures" = 0 ] || fail "$failures of the checks failed"
echo "PASS"
