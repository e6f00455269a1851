#!/usr/bin/env bash
# fx2asm-cli's failures through the real program: for every error path the exit
# status, one line on standard error in the "fx2asm-cli: FILE:LINE:COLUMN: error:"
# form with the system's reason, nothing on standard output, and the previous
# destination left as it was; warnings, --strict and --keep-going; a full device;
# standard input and output; the same file under other names; links, modes, owners
# and read-only files; streams by name, closed streams and pipes; signals.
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
  leftovers "$name" .
}
# Fails when a temporary file is left in FOLDER.
leftovers() { # name folder
  local left
  left=$(find "$2" -maxdepth 1 \( -name '.fx2asm-*' -o -name '*.tmp' \) -print)
  [ -z "$left" ] || miss "$1: left a temporary file: $left"
}

# Usage errors: status 2.
expect "unknown option" 2 "error: .*--bogus.*" --bogus demo.fx -o prev.out
expect "missing value" 2 "error: -o needs a value \(FILE\).*" demo.fx -o
expect "bad format" 2 "error: --format 'pdf': asm, c, h, bin, afb or afx.*" --format pdf -o prev.out demo.fx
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
expect "player for C" 2 "error: --player applies to --format asm and h only.*" --player --machine cpc --format c -o prev.out demo.fx
expect "preview over its input" 2 "error: the preview demo.fx would overwrite the input demo.fx" --no-noise --preview demo.fx demo.fx
# The same file under another name: by the system's identity, links followed; nothing
# is touched.
mkdir -p t1 && cp demo.fx t1/up.fx && ln -sfn t1 t2 && ln -sf demo.fx link.fx && ln -f demo.fx hard.fx
cp demo.fx EFECTO1.wav
while IFS='|' read -r name pattern args; do
  # shellcheck disable=SC2086
  expect "$name" 2 "error: $pattern" $args
done <<EOF_CASES
absolute output|the output $tmp/demo.fx would overwrite the input demo.fx|-o $tmp/demo.fx demo.fx
through a linked folder|the output t2/up.fx would overwrite the input t1/up.fx|-o t2/up.fx t1/up.fx
input is a link|the output demo.fx would overwrite the input link.fx|-o demo.fx link.fx
hard link|the output hard.fx would overwrite the input demo.fx|-o hard.fx demo.fx
preview is a link|the preview link.fx would overwrite the input demo.fx|--no-noise --preview link.fx demo.fx
sound over its input|the sound file \./EFECTO1.wav would overwrite the input EFECTO1.wav|--no-noise --wav . EFECTO1.wav
sound over the preview|the sound file \./EFECTO2.wav would overwrite the preview EFECTO2.wav|--no-noise --preview EFECTO2.wav --wav . demo.fx
two inputs, one output|t1/up.fx and t2/up.fx would both write t2/up.asm|t1/up.fx t2/up.fx
EOF_CASES
cmp -s demo.fx "$src/examples/demo.fx" && cmp -s t1/up.fx demo.fx || miss "an input under another name was changed"
[ ! -e t1/up.asm ] && [ ! -e EFECTO0.wav ] && [ ! -e EFECTO2.wav ] || miss "a refused run wrote a file"
rm -f EFECTO1.wav
expect "preview of two inputs" 2 "error: --preview and --wav take one input, 2 were given.*" --preview prev.out demo.fx demo.fx

# Inputs that cannot be converted: status 1 and where.
expect "missing input" 1 "missing.fx: error: cannot open the file: No such file or directory" -o prev.out missing.fx
expect "empty input" 1 "empty.fx: error: the file is empty" -o prev.out empty.fx
expect "no root element" 1 "noroot.fx:3:5: error: not well-formed \(invalid token\)" -o prev.out noroot.fx
expect "damaged input" 1 "damaged.fx:2:19: error: mismatched tag \(the file is damaged; .*--keep-going.*\)" -o prev.out damaged.fx
# A form whose head waits for totals keeps its body in the temporary folder; a missing one
# is named.
TMPDIR=$tmp/no-such-folder expect "no temporary folder" 1 \
  "demo.fx: error: cannot make a temporary file in $tmp/no-such-folder: No such file or directory" \
  --format c -o prev.out demo.fx
# Damage found after much was converted: the destination is still left as it was.
{
  printf '<FxFile>\n'
  for i in $(seq 3000); do
    printf '<Fx><Name>e%d</Name><Volumes>DwAP</Volumes><Frequencies><int>1</int><int>2</int><int>3</int></Frequencies></Fx>\n' "$i"
  done
  printf '<Fx><Name>roto</Fx>\n'
} >late.fx
expect "damage found late" 1 "late.fx:3002:[0-9]+: error: mismatched tag \(the file is damaged; .*\)" -o prev.out late.fx
expect "missing folder" 1 "nodir/x.asm: error: cannot create the file: No such file or directory" -o nodir/x.asm --no-noise demo.fx
expect "preview into a missing folder" 1 "nodir/p.html: error: cannot create the file: No such file or directory" --no-noise --preview nodir/p.html demo.fx
expect "sounds into a missing folder" 1 "nodir: error: cannot open the folder: No such file or directory" --no-noise --wav nodir demo.fx
mkdir -p folder.fx
expect "folder as input" 1 "folder.fx: error: cannot read the input: Is a directory" -o prev.out folder.fx
expect "folder as output" 1 "folder.fx: error: cannot open it for writing: Is a directory" -o folder.fx --no-noise demo.fx
expect "closed descriptor by name" 1 "/dev/fd/9: error: cannot write all of it: Bad file descriptor" -o /dev/fd/9 --no-noise demo.fx
expect "sounds into a file" 1 "prev.out: error: not a folder" --no-noise --wav prev.out demo.fx
expect "sounds into a device" 1 "/dev/null: error: not a folder" --no-noise --wav /dev/null demo.fx
expect "preview of a damaged input" 1 "damaged.fx:2:19: error: mismatched tag .*" --preview prev.out damaged.fx
expect "strict" 1 "endmark.fx: error: effect 0 \"Fin\", frame 0: its first byte is \\\$FF .*" --strict -o prev.out endmark.fx
if [ -w /dev/full ]; then
  expect "full device" 1 "/dev/full: error: cannot write all of it: No space left on device" -o /dev/full demo.fx --no-noise
  "$cli" --help >/dev/full 2>/dev/null; [ $? = 1 ] || miss "--help into /dev/full: not status 1"
  expect "preview into a full device" 1 "/dev/full: error: cannot write all of it: No space left on device" --no-noise --preview /dev/full demo.fx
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

# Standard output cannot take back what went out before damage was found late: it holds a
# leading part of the listing, and the status and the error say so.
"$cli" --keep-going -o - late.fx >late-kept.asm 2>/dev/null || miss "--keep-going of late.fx failed"
"$cli" -o - late.fx >late.out 2>err.txt
[ $? = 1 ] && grep -q '^fx2asm-cli: late.fx:3002:[0-9]*: error: mismatched tag' err.txt ||
  miss "damage found late on standard output: $(cat err.txt)"
late_size=$(stat -c %s late.out)
[ "$late_size" -gt 0 ] && [ "$late_size" -lt "$(stat -c %s late-kept.asm)" ] &&
  cmp -s -n "$late_size" late.out late-kept.asm || miss "standard output after late damage: $late_size bytes"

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
"$cli" --format h --output-dir out sub/one.fx 2>/dev/null && [ -s out/one.h ] || miss "--output-dir"
# One input failing does not stop the next, and the status says so.
"$cli" --output-dir out missing.fx sub/two.FX 2>/dev/null; [ $? = 1 ] || miss "a failed input: not status 1"
[ -s out/two.asm ] || miss "the input after a failed one was not converted"

# Memory running out while standard input is parsed (its bytes are kept in a temporary
# file, not in memory: what runs out is the parser's room for the elements open at once):
# an error for that input, no crash. An effect of very many elements, by contrast, is read
# in flat memory: its damaged end is told. Needs an address-space limit, which the
# sanitizers' shadow memory cannot live in.
if ! ldd "$cli" 2>/dev/null | grep libasan >/dev/null; then
  python3 "$src/tests/limits/make_oversized.py" big.fx flat 300 >/dev/null
  (ulimit -v 600000 && "$cli" -o big.asm - <big.fx >out.txt 2>err.txt)
  grep -Eqx 'fx2asm-cli: <stdin>:[0-9]+:[0-9]+: error: no element found \(the file is damaged; nothing is converted, --keep-going converts what was read before this point\)' err.txt ||
    miss "many elements on standard input: stderr '$(cat err.txt)'"
  python3 "$src/tests/limits/make_oversized.py" big.fx deep 300 >/dev/null
  (ulimit -v 600000 && "$cli" -o big.asm - <big.fx >out.txt 2>err.txt)
  got=$?
  [ "$got" = 1 ] || miss "out of memory on standard input: status $got ($(cat err.txt))"
  grep -Eqx 'fx2asm-cli: <stdin>:[0-9]+:[0-9]+: error: out of memory \(the file is damaged; nothing is converted, --keep-going converts what was read before this point\)' err.txt ||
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

# A link as destination: its target is replaced and the link stays; a replaced file keeps
# its mode, owner and group. A read-only file is written as shell redirection would: by
# root, not by another user, who gets the system's reason.
mkdir -p keep && printf old >keep/target.asm && chmod 640 keep/target.asm && chown 1234:5678 keep/target.asm
ln -sf keep/target.asm linked.asm
"$cli" --no-noise -o linked.asm demo.fx 2>err.txt || miss "a link as destination: $(cat err.txt)"
[ -L linked.asm ] || miss "the destination link was replaced by a file"
cmp -s keep/target.asm "$src/examples/demo-no.asm" || miss "the link's target was not rewritten"
[ "$(stat -c '%a %u %g' keep/target.asm)" = "640 1234 5678" ] ||
  miss "the replaced file's mode, owner or group: $(stat -c '%a %u %g' keep/target.asm)"
leftovers "a link as destination" keep
ln -sf nowhere.asm dangling.asm
"$cli" --no-noise -o dangling.asm demo.fx 2>/dev/null && [ -L dangling.asm ] && [ -s nowhere.asm ] ||
  miss "a dangling link as destination: its target was not made"
printf old >readonly.asm && chmod 444 readonly.asm
if [ "$(id -u)" = 0 ]; then
  "$cli" --no-noise -o readonly.asm demo.fx 2>/dev/null && [ "$(stat -c %a readonly.asm)" = 444 ] &&
    cmp -s readonly.asm "$src/examples/demo-no.asm" || miss "root could not replace a 444 file"
  # The rest as an ordinary user, in a folder of its own.
  mkdir -p user && cp demo.fx user/ && printf old >user/readonly.asm && chmod 444 user/readonly.asm
  cp demo.fx user/secret.fx && chmod 000 user/secret.fx
  chmod 755 "$tmp" && chown -R 65534:65534 user
  (cd user && setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" --no-noise -o readonly.asm demo.fx \
    2>../err.txt)
  [ $? = 1 ] || miss "another user's run over a 444 file: not status 1"
  grep -qx 'fx2asm-cli: readonly.asm: error: cannot write the file: Permission denied' err.txt ||
    miss "a 444 file as another user: $(cat err.txt)"
  [ "$(cat user/readonly.asm)" = old ] || miss "another user replaced a 444 file"
  (cd user && setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" -o s.asm secret.fx 2>../err.txt)
  grep -qx 'fx2asm-cli: secret.fx: error: cannot open the file: Permission denied' err.txt ||
    miss "an unreadable input: $(cat err.txt)"
  leftovers "another user" user
fi
# Any name the system takes works as a destination: 255 bytes, no room for a suffix.
long=$(printf 'n%.0s' $(seq 251))
cp demo.fx "$long.fx" && printf old >"$long.asm"
"$cli" --no-noise "$long.fx" 2>err.txt && cmp -s "$long.asm" "$src/examples/demo-no.asm" ||
  miss "a 255-byte destination name: $(cat err.txt)"
rm -f "$long.fx" "$long.asm"

# Streams by name write to their descriptor, wherever it goes; no link is replaced.
printf 'head\n' >stream.txt
"$cli" --no-noise -o /dev/stdout demo.fx >>stream.txt 2>/dev/null &&
  "$cli" --no-noise -o /dev/stderr demo.fx 2>>stream.txt &&
  "$cli" --no-noise -o /dev/fd/3 demo.fx 3>>stream.txt 2>/dev/null &&
  "$cli" --no-noise -o /proc/self/fd/3 demo.fx 3>>stream.txt 2>/dev/null || miss "a stream by name failed"
cat "$src/examples/demo-no.asm" "$src/examples/demo-no.asm" >twice.asm
cat <(printf 'head\n') twice.asm twice.asm | cmp -s - stream.txt || miss "streams by name: not appended to their descriptors"
ln -sf /dev/stdout out-link.asm
"$cli" --no-noise -o out-link.asm demo.fx 2>/dev/null | cmp -s - "$src/examples/demo-no.asm" &&
  [ -L out-link.asm ] || miss "a link to /dev/stdout"
[ -L /dev/stdout ] || miss "/dev/stdout is no longer a link"

# Closed and broken streams. A closed standard error only silences the messages: the same
# status and files as with it open.
for input in odd.fx missing.fx; do
  "$cli" -o open.asm "$input" 2>/dev/null
  open=$?
  "$cli" -o closed.asm "$input" 2>&-
  closed=$?
  [ "$open" = "$closed" ] || miss "$input with standard error closed: status $closed, not $open"
  { cmp -s open.asm closed.asm || { [ ! -e open.asm ] && [ ! -e closed.asm ]; }; } ||
    miss "$input with standard error closed: another output"
  rm -f open.asm closed.asm
done
# Standard error or output whose reader has gone: SIGPIPE ends nothing; output that goes
# there fails with status 1, messages that go there stop.
python3 - "$cli" <<'PY' || miss "a reader that went away"
import os, subprocess, sys
cli = sys.argv[1]
def gone():
    r, w = os.pipe()
    os.close(r)
    return w
w = gone()
got = subprocess.run([cli, "-o", "pipe.asm", "odd.fx"], stderr=w, stdin=subprocess.DEVNULL, timeout=60)
assert got.returncode == 0 and os.path.getsize("pipe.asm") > 0, f"stderr gone: {got.returncode}"
got = subprocess.run([cli, "--no-noise", "-o", "-", "demo.fx"], stdout=w, stderr=subprocess.PIPE, timeout=60)
assert got.returncode == 1, f"stdout gone: {got.returncode}"
assert got.stderr == b"fx2asm-cli: <stdout>: error: cannot write all of it: Broken pipe\n", got.stderr
PY
"$cli" --no-noise -o - demo.fx >&- 2>err.txt
[ $? = 1 ] && grep -qx 'fx2asm-cli: <stdout>: error: cannot write all of it: Bad file descriptor' err.txt ||
  miss "output to a closed standard output: $(cat err.txt)"
"$cli" --no-noise -o closed-out.asm demo.fx >&- 2>err.txt && cmp -s closed-out.asm "$src/examples/demo-no.asm" ||
  miss "a file written with standard output closed: $(cat err.txt)"

# Signals while the finished output waits to reach the disk (strace holds its fsync):
# nothing is left beside the destination, which keeps what it held, and the status is the
# signal's. Without /proc (access fails) the temporary file has a name, which SIGINT and
# SIGTERM remove.
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then
  python3 - "$cli" <<'PY' || miss "signals left something behind"
import os, signal, subprocess, sys, time
cli, failed = sys.argv[1], []
for how in ("unnamed", "named"):
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGKILL):
        if how == "named" and sig == signal.SIGKILL:
            continue  # a named file cannot outlive SIGKILL's removal; nothing to check
        os.makedirs("sig", exist_ok=True)
        with open("sig/out.asm", "w") as f:
            f.write("old")
        command = ["strace", "-o", "/dev/null", "-qq", "-e", "trace=fsync,access",
                   "-e", "inject=fsync:delay_enter=1500000"]
        if how == "named":
            command += ["-e", "inject=access:error=ENOENT"]
        tracer = subprocess.Popen(command + [cli, "--no-noise", "-o", "sig/out.asm", "demo.fx"],
                                  stderr=subprocess.DEVNULL,
                                  preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        child, stopped = None, False
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and tracer.poll() is None:
            # Until the finished file waits in fsync, the one traced stop.
            try:
                found = subprocess.run(["pgrep", "-P", str(tracer.pid), "-x", "fx2asm-cli"],
                                       capture_output=True, text=True).stdout.split()
                if found:
                    child = int(found[0])
                    fds = [os.readlink(f"/proc/{child}/fd/{fd}") for fd in os.listdir(f"/proc/{child}/fd")]
                    state = open(f"/proc/{child}/stat").read().rsplit(")", 1)[1].split()[0]
                    if state == "t" and any("/sig/" in fd for fd in fds):
                        stopped = True
                        break
            except OSError:
                pass
            time.sleep(0.01)
        if not stopped:
            ended = tracer.poll() is not None
            tracer.kill()
            tracer.wait()
            failed.append(f"{how}, {signal.Signals(sig).name}: fx2asm-cli was not seen stopped in fsync "
                          f"({'it ended first' if ended else 'within 60 s'})")
            continue
        os.kill(child, sig)
        try:
            status = tracer.wait(timeout=60)
        except subprocess.TimeoutExpired:
            tracer.kill()
            tracer.wait()
            failed.append(f"{how}, {signal.Signals(sig).name}: strace did not end within 60 s of the signal")
            continue
        left = sorted(os.listdir("sig"))
        content = open("sig/out.asm").read()
        if status != -sig or left != ["out.asm"] or content != "old":
            failed.append(f"{how}, {signal.Signals(sig).name}: status {status}, left {left}, destination {content!r}")
        for name in left:
            os.unlink("sig/" + name)
for failure in failed:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failed else 0)
PY
elif [ "${CI:-}" = true ]; then
  miss "strace cannot run here: the signal checks were not made"
fi
# ---- Options, warnings and names (the option table, --quiet, the 64 KiB limit, names in
# messages and --list) ----
# One row per case: name, status, stderr pattern after "fx2asm-cli: ", arguments.
option_cases=(
  "empty -o|2|error: -o has an empty value.*|-o '' demo.fx"
  "empty --output-dir|2|error: --output-dir has an empty value.*|--output-dir '' demo.fx"
  "empty --preview|2|error: --preview has an empty value.*|--preview '' demo.fx"
  "empty --wav|2|error: --wav has an empty value.*|--wav '' demo.fx"
  "empty --table|2|error: --table has an empty value.*|--table '' -o prev.out demo.fx"
  "empty --directive|2|error: --directive has an empty value.*|--directive '' -o prev.out demo.fx"
  "empty INPUT|2|error: an INPUT is an empty name.*|-o prev.out ''"
  "list with bin|2|error: --format does not apply to --list.*|--list --format bin demo.fx"
  "list with hex|2|error: --hex does not apply to --list.*|--list --hex h demo.fx"
  "list with eol|2|error: --eol does not apply to --list.*|--list --eol lf demo.fx"
  "list with org|2|error: --org does not apply to --list.*|--list --org 0 demo.fx"
  "preview with c|2|error: --format does not apply to --preview and --wav.*|--preview p.html --format c demo.fx"
  "preview with table|2|error: --table does not apply to --preview and --wav.*|--wav . --table T demo.fx"
  "player-only with strict|2|error: --strict does not apply to --player-only.*|--player-only --machine msx --strict -o prev.out"
  "bin with a prefix|2|error: --label-prefix applies to --format asm, c, h and afx only.*|--format bin --label-prefix S -o prev.out demo.fx"
  "sdas with label-colon|2|error: --label-colon applies to --syntax classic only.*|--syntax sdas --label-colon none -o prev.out demo.fx"
  "mistyped option|2|error: unknown option --formt \(did you mean --format\?\).*|--formt c -o prev.out demo.fx"
  "repeated option|2|error: -o is given 2 times; give it once.*|-o a.out -o prev.out demo.fx"
  "noise with a value|2|error: --noise takes no value.*|--noise=false -o prev.out demo.fx"
  "C keyword table|2|error: --table 'static' is a C keyword.*|--format c --table static -o prev.out demo.fx"
  "include guard table|2|error: --table 'FX2ASM_EFECTO_H' is the header's include guard.*|--format h --table FX2ASM_EFECTO_H -o prev.out demo.fx"
  "register table|2|error: --table 'A' is a Z80 register name.*|--table A -o prev.out demo.fx"
  "directive table|2|error: --table 'DB' is a directive of Pasmo, .*|--table DB -o prev.out demo.fx"
  "dbyte has no pair|2|error: --table needs a 16-bit directive .*'.dbyte'.*|--directive .dbyte --table T -o prev.out demo.fx"
  "-q twice|2|error: --quiet is given 2 times; give it once.*|-q -q -o prev.out demo.fx"
  "-qq|2|error: --quiet is given 2 times; give it once.*|-qq -o prev.out demo.fx"
  "--noise twice|2|error: --noise is given 2 times; give it once.*|--noise --noise -o prev.out demo.fx"
  "--strict twice|2|error: --strict is given 2 times; give it once.*|--strict --strict -o prev.out demo.fx"
  "--list twice|2|error: --list is given 2 times; give it once.*|--list --list demo.fx"
  "--player twice|2|error: --player is given 2 times; give it once.*|--player --player --machine msx -o prev.out demo.fx"
  "-q-|2|error: --quiet takes no value \(-q- is not understood\).*|-q- -o /dev/null demo.fx"
  "an en dash|2|error: unknown option –o \(options start with '-'.*|–o prev.out demo.fx"
  "exitm table|2|error: --table 'exitm' is a directive of Pasmo and crasm.*|--table exitm -o prev.out demo.fx"
  "EXITM table|2|error: --table 'EXITM' is a directive of Pasmo and crasm.*|--table EXITM -o prev.out demo.fx"
  "irp table|2|error: --table 'irp' is a directive of Pasmo.*|--table irp -o prev.out demo.fx"
)
for row in "${option_cases[@]}"; do
  IFS='|' read -r name status pattern args <<<"$row"
  eval "set -- $args"
  expect "$name" "$status" "$pattern" "$@"
done
[ ! -e p.html ] && [ ! -e a.out ] && [ ! -e demo.asm ] || miss "a usage error wrote a file"

# Generated effects files: one effect of N frames (tone 1, volume 1, noise 0) per name.
make_fx() { # file name frames
  python3 - "$@" <<'PY'
import base64, sys
path, name, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
ones = base64.b64encode(bytes([1] * frames)).decode()
zeros = base64.b64encode(bytes(frames)).decode()
ints = "".join("<int>1</int>" for _ in range(frames))
with open(path, "w", encoding="utf-8") as f:
    f.write(f"<FxFile><Fx><Name>{name}</Name><Volumes>{ones}</Volumes>"
            f"<Noises>{zeros}</Noises><Frequencies>{ints}</Frequencies></Fx></FxFile>")
PY
}

# --quiet: no warnings, the output written, status 0; with --strict the error still shows.
"$cli" -q -o quiet.asm odd.fx 2>err.txt; got=$?
[ "$got" = 0 ] && [ ! -s err.txt ] && [ -s quiet.asm ] || miss "--quiet: status $got, '$(cat err.txt)'"
"$cli" --quiet --strict -o quiet2.asm odd.fx 2>err.txt; got=$?
[ "$got" = 1 ] && grep -q '^fx2asm-cli: odd.fx: error: effect 0 "Raro"' err.txt && [ ! -e quiet2.asm ] ||
  miss "--quiet --strict: status $got, '$(cat err.txt)'"

# Data past address 65536: a warning in every format, an error under --strict, and
# --format bin --table refusing as before. 22,000 frames with noise are 66,001 bytes;
# without noise 44,001 fit.
make_fx big.fx Grande 22000
for format in asm c h bin; do
  "$cli" --format "$format" -o "big.$format" big.fx 2>err.txt; got=$?
  [ "$got" = 0 ] && [ -s "big.$format" ] &&
    grep -qx 'fx2asm-cli: big.fx: warning: the effects take 66001 bytes.* pass address 65536.*' err.txt ||
    miss "64 KiB in $format: status $got, '$(cat err.txt)'"
done
"$cli" --no-noise --format bin -o small.bin big.fx 2>err.txt && [ ! -s err.txt ] ||
  miss "44,001 bytes warned: $(cat err.txt)"
expect "64 KiB under --strict" 1 "big.fx: error: the effects take 66001 bytes.*" --strict -o prev.out big.fx
expect "origin at the top" 1 "demo.fx: error: the effects take .* from --org 65535 .*" --strict --no-noise --format bin --org 0xFFFF -o prev.out demo.fx
expect "64 KiB with a table" 1 "big.fx: error: the effects and their table do not fit .*" --format bin --table T -o prev.out big.fx

# Names: UTF-8 in messages and --list, the listing's bytes as read (Windows-1252); a name
# cut at 60 characters in warnings; a line end in a name, CR alone included.
make_fx accent.fx 'Ñandú' 1
"$cli" --list accent.fx >list.txt 2>/dev/null && grep -qx "$(printf '0\tEFECTO0\t1\t4\tÑandú')" list.txt &&
  LC_ALL=C.UTF-8 grep -q 'Ñandú' list.txt || miss "--list name not UTF-8: $(od -c list.txt | head -2)"
"$cli" -o accent.asm accent.fx 2>/dev/null && grep -q "^;$(printf '\321and\372')"$'\r'"\$" accent.asm ||
  miss "the listing's name is not the bytes read"
long=$(printf 'x%.0s' {1..100})
make_fx long.fx "$long" 1
sed -i 's|<int>1</int>|<int>767</int>|' long.fx  # an end mark, to warn
"$cli" -o long.asm long.fx 2>err.txt
grep -q "^fx2asm-cli: long.fx: warning: effect 0 \"$(printf 'x%.0s' {1..60})…\", frame 0: " err.txt ||
  miss "a long name is not cut at 60 characters: $(cut -c 1-120 err.txt)"
make_fx longacc.fx "$(printf 'ñ%.0s' {1..70})" 1
sed -i 's|<int>1</int>|<int>767</int>|' longacc.fx
"$cli" -o longacc.asm longacc.fx 2>err.txt
grep -q "warning: effect 0 \"$(printf 'ñ%.0s' {1..60})…\"" err.txt ||
  miss "a long accented name is not cut at 60 characters in UTF-8: $(cat err.txt)"
for end in '&#13;' '&#10;' '&#13;&#10;'; do
  make_fx lineend.fx "a${end}b" 1
  "$cli" -o lineend.asm lineend.fx 2>err.txt
  grep -q '^fx2asm-cli: lineend.fx: warning: effect 0 "a  *b": the name holds a line end' err.txt ||
    miss "no line-end warning for $end: '$(cat err.txt)'"
done

# The C formats' default extensions: the definitions .c, the declarations .h.
mkdir -p ext && cp demo.fx ext/
"$cli" -q --format c ext/demo.fx && "$cli" -q --format h ext/demo.fx &&
  grep -q '^const unsigned char EFECTO0\[\] = {' ext/demo.c && grep -q '^extern const unsigned char EFECTO0\[\];' ext/demo.h ||
  miss "--format c and h: $(ls ext)"

# The help says what the status means.
"$cli" --help | grep -q '0 when every input converted, with or without warnings' ||
  miss "--help does not say status 0 comes with warnings too"
# ---- end of options, warnings and names ----

[ "$failures" = 0 ] || fail "$failures of the checks failed"
echo "PASS"
