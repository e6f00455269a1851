#!/usr/bin/env bash
# fx2asm-cli as a careful user and an attacker of its file handling would try it: the forms
# that begin with totals reading their input once, reads and opens made to fail, names that hold control
# characters or bytes that are not UTF-8, warnings under --quiet and --strict, what the
# messages say of output already gone to a pipe, and the player counted with the data at
# the top of the addresses. (The option rules, repeated flags among them, are errors.sh's.)
# Every case: the status, the one message on standard error, the input untouched, no
# output where none may be written.
# Usage: careful.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE names the source tree)
set -uo pipefail
cli=${1:?usage: careful.sh PATH-TO-FX2ASM-CLI}
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" cli-careful
need_tools strace python3 cmp pasmo
strace -o /dev/null true 2>/dev/null || skip "strace cannot trace here (no ptrace)"
# Every traced run is bounded: a program that strace stops or holds and that never goes
# on fails its case instead of holding up the test.
strace() { timeout -k 5 120 strace "$@"; }
# LeakSanitizer cannot run under strace's ptrace: a sanitized build is not looked at for
# leaks here.
# (grep reads all of ldd's output: with -q it could end ldd early, which pipefail counts.)
if ldd "$cli" 2>/dev/null | grep libasan >/dev/null; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi
cd "$tmp" || fail "cannot enter $tmp"
failures=0
checks=0
miss() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { checks=$((checks + 1)); }

# in.fx: effects with no warning, the first tone 300 (0x12C), which an edit turns into
# 255, the end mark that --strict refuses.
python3 - <<'PY'
effects = "".join(
    f"<Fx><Name>Efecto {i}</Name><Volumes>DwoF</Volumes><Noises>AQIf</Noises>"
    f"<Frequencies><int>{300 + i}</int><int>40</int><int>4000</int></Frequencies></Fx>\n"
    for i in range(40))
open("in.fx", "w", encoding="utf-8").write(
    '<?xml version="1.0" encoding="utf-8"?>\n<FxFile>\n' + effects + "</FxFile>\n")
PY
cp in.fx pristine.fx

# Runs the program; checks the status, that standard error is one line matching PATTERN
# (a regular expression after "fx2asm-cli: "), and that the input is as it was.
check() { # name status pattern -- command...
  local name=$1 status=$2 pattern=$3
  shift 4
  "$@" >out.txt 2>err.txt </dev/null
  local got=$?
  local ok=1
  [ "$got" = "$status" ] || { miss "$name: status $got, expected $status ($(cat err.txt))"; ok=0; }
  [ "$(wc -l <err.txt)" = 1 ] || { miss "$name: $(wc -l <err.txt) lines on stderr: $(cat err.txt)"; ok=0; }
  grep -Eq "^fx2asm-cli: $pattern\$" err.txt || { miss "$name: stderr '$(cat err.txt)'"; ok=0; }
  cmp -s in.fx pristine.fx || { miss "$name: the input changed"; ok=0; cp pristine.fx in.fx; }
  [ "$ok" = 1 ] && pass
}

# The number (from 1), as strace counts calls of that kind, of the openat that opens
# in.fx for the Nth time in a run of the arguments, or of the first read from that open;
# N below 0 counts from the last open (-1: the last), since the program may look at the
# file's first bytes (to tell its kind) before the readings that convert it.
call_number() { # openat|read nth open|read args...
  local syscall=$1 nth=$2 kind=$3
  shift 3
  strace -qq -o trace.log -e trace=openat,read "$cli" "$@" >/dev/null 2>&1 </dev/null
  python3 - "$syscall" "$nth" "$kind" <<'PY'
import re, sys
syscall, nth, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
count = {"openat": 0, "read": 0}
# Per open of in.fx: the openat's number and the number of the first read from it.
opens, fd = [], None
for line in open("trace.log"):
    m = re.match(r"(openat|read)\((.*)", line)
    if not m:
        continue
    count[m.group(1)] += 1
    if m.group(1) == "openat" and '"in.fx"' in line:
        fd = re.search(r"= (\d+)", line).group(1)
        opens.append([count["openat"], None])
    elif m.group(1) == "read" and fd is not None and m.group(2).startswith(fd + ","):
        if opens[-1][1] is None:
            opens[-1][1] = count["read"]
index = nth - 1 if nth > 0 else nth
if not -len(opens) <= index < len(opens):
    sys.exit("no such call in the trace")
number = opens[index][0 if kind == "open" else 1]
if number is None:
    sys.exit("no such call in the trace")
print(number)
PY
}

# --- The forms that begin with totals read their input once ------------------------
# C, a table, the declarations and the list keep their body in a temporary file while the
# input is read, so that no edit between two readings can mix two files: in.fx is opened
# for its first bytes (a bank or XML) and then for the one reading; the output is the same
# as the one-pass form's after its head.
opens_of_input() { # args...
  strace -qq -o trace.log -e trace=openat "$cli" "$@" >/dev/null 2>&1 </dev/null
  grep -c '"in.fx"' trace.log
}
for form in "--format c -o out.any" "--format c --table T -o out.any" \
  "--format bin --table T -o out.any" "--format asm --table T -o out.any" \
  "--format h -o out.any" "--list"; do
  # shellcheck disable=SC2086
  opened=$(opens_of_input $form in.fx)
  [ "$opened" = 2 ] && pass || miss "$form: in.fx opened $opened times, not 2"
  rm -f out.any
done
"$cli" --table T -o table.asm in.fx && "$cli" -o plain.asm in.fx &&
  [ "$(tail -c "$(wc -c <plain.asm)" table.asm | cmp - plain.asm && echo same)" = same ] && pass ||
  miss "the body after the table is not the one-pass output"
rm -f table.asm plain.asm

# --- Read errors are read errors ---------------------------------------------------
n=$(call_number read -1 read -o prev.asm in.fx)
printf 'old' >prev.asm
check "EIO on the first read" 1 "in.fx: error: cannot read the file: Input/output error; nothing is converted" -- \
  strace -qq -o /dev/null -e trace=read -e inject=read:error=EIO:when=$n "$cli" -o prev.asm in.fx
check "EIO with --keep-going" 1 "in.fx: error: cannot read the file: Input/output error; nothing is converted" -- \
  strace -qq -o /dev/null -e trace=read -e inject=read:error=EIO:when=$n "$cli" --keep-going -o prev.asm in.fx
[ "$(cat prev.asm)" = old ] && pass || miss "a read error replaced the output"
n=$(call_number openat -1 open --format c -o prev.asm in.fx)
printf 'old' >prev.asm
check "EIO on the open that reads it" 1 "in.fx: error: cannot open the file: Input/output error" -- \
  strace -qq -o /dev/null -e trace=openat -e inject=openat:error=EIO:when=$n "$cli" --format c -o prev.asm in.fx
[ "$(cat prev.asm)" = old ] && pass || miss "an open error replaced the output"
# --keep-going goes on with the next input, but writes nothing for the one it could not read.
cp in.fx other.fx
n=$(call_number read -1 read --output-dir . in.fx other.fx)
rm -f in.asm other.asm
strace -qq -o /dev/null -e trace=read -e inject=read:error=EIO:when=$n \
  "$cli" -q --keep-going in.fx other.fx 2>err.txt
got=$?
[ "$got" = 1 ] && [ ! -e in.asm ] && [ -s other.asm ] && pass ||
  miss "--keep-going after a read error: status $got, $(ls ./*.asm), '$(cat err.txt)'"

# --- Names in messages ---------------------------------------------------------------
check "a line end in a name" 1 "'a'\\$'\\\\n''b.fx': error: cannot open the file: No such file or directory" -- \
  "$cli" $'a\nb.fx'
check "an escape sequence in a name" 1 "\\$'\\\\033''\\[31mred.fx': error: cannot open the file: No such file or directory" -- \
  "$cli" $'\e[31mred.fx'
check "a byte that is not UTF-8" 1 "'bad'\\$'\\\\377''.fx': error: cannot open the file: No such file or directory" -- \
  "$cli" $'bad\xff.fx'
cp in.fx $'x\ny.fx'
check "a clash of such names" 2 "error: the output 'x'\\$'\\\\n''y.fx' would overwrite the input 'x'\\$'\\\\n''y.fx'" -- \
  "$cli" -o $'x\ny.fx' $'x\ny.fx'
LC_ALL=C.UTF-8 python3 -c 'import sys; open("err.txt","rb").read().decode("utf-8")' && pass ||
  miss "a message is not valid UTF-8"

# --quiet silences the --wav warning, --strict makes it an error and writes no sound.
python3 - <<'PY'
text = open("in.fx", encoding="utf-8").read()
open("mute.fx", "w", encoding="utf-8").write(
    text.replace("</FxFile>", "<Fx><Name>mute</Name><Volumes></Volumes><Noises></Noises>"
                 "<Frequencies></Frequencies></Fx></FxFile>"))
PY
mkdir -p wav
"$cli" -q --wav wav mute.fx 2>err.txt
got=$?
[ "$got" = 0 ] && [ ! -s err.txt ] && pass || miss "-q --wav: status $got, '$(cat err.txt)'"
rm -f wav/*
check "--strict --wav" 1 "mute.fx: error: no sound file for 1 effect with nothing to play \\(EFECTO[0-9]+\\)" -- \
  "$cli" --strict --wav wav mute.fx
[ -z "$(ls wav)" ] && pass || miss "--strict --wav wrote $(ls wav)"

# What a failure says of output that had already gone into a pipe.
python3 - <<'PY'
effects = "".join(f"<Fx><Name>e{i}</Name><Volumes>Dw==</Volumes><Noises>AQ==</Noises>"
                  f"<Frequencies><int>300</int></Frequencies></Fx>" for i in range(5000))
open("cut.fx", "w", encoding="utf-8").write("<FxFile>" + effects + "<Fx><Name>")
PY
"$cli" - <cut.fx 2>err.txt | wc -c >count.txt
sent=$(tr -d ' ' <count.txt)
grep -Eq "^fx2asm-cli: <stdin>:1:[0-9]+: error: .* \(the file is damaged; the first $sent bytes of the output had gone to standard output already, nothing more is written, --keep-going .*\)$" err.txt &&
  [ "$sent" -gt 0 ] && pass || miss "a damaged input into a pipe: $sent bytes, '$(cat err.txt)'"

# The 64 KiB warning counts the player after the data: data that end, with the routine
# as Pasmo assembles it, exactly at 65536 are not warned about, one byte more is.
data_of() { # file bytes: effects of 3-byte frames (and an end mark each) taking BYTES
  python3 - "$@" <<'PY'
import base64, sys
path, total = sys.argv[1], int(sys.argv[2])
count = total % 3 or 3  # each effect takes 3 * frames + 1 bytes
frames = [(total - count) // 3 // count] * count
frames[0] += (total - count) // 3 - sum(frames)
out = ["<FxFile>"]
for i, n in enumerate(frames):
    v = base64.b64encode(bytes([15] * n)).decode()
    z = base64.b64encode(bytes([1] * n)).decode()
    out.append(f"<Fx><Name>e{i}</Name><Volumes>{v}</Volumes><Noises>{z}</Noises>"
               "<Frequencies>" + "<int>300</int>" * n + "</Frequencies></Fx>")
open(path, "w").write("".join(out) + "</FxFile>")
PY
}
for player in "msx c" "spectrum ab" "cpc abc"; do
  read -r machine channels <<<"$player"
  "$cli" --player-only --machine "$machine" --channel "$channels" -o routine.asm &&
    pasmo routine.asm routine.bin >/dev/null 2>&1 || { miss "Pasmo refused the $player player"; continue; }
  routine=$(stat -c %s routine.bin)
  for end in 65536 65537; do
    data_of big.fx $((end - routine))
    "$cli" --player --machine "$machine" --channel "$channels" -o big.asm big.fx 2>err.txt
    if [ "$end" = 65536 ]; then
      [ ! -s err.txt ] && pass || miss "$player player, data to 65536: '$(cat err.txt)'"
    else
      grep -qx "fx2asm-cli: big.fx: warning: the effects and the player take 65537 bytes and pass address 65536, more than a Z80 addresses" err.txt &&
        pass || miss "$player player, data to 65537: '$(cat err.txt)'"
    fi
  done
done

echo "$checks checks passed, $failures failed"
[ "$failures" -eq 0 ] && [ "$checks" -gt 0 ] || fail "$failures of the checks failed"
echo "PASS"
