#!/usr/bin/env bash
# fx2asm-cli never harms the user's file however the run names it: the input as standard
# input or output, as a descriptor's name (with and without /proc), under an appending or
# read-write redirection; destination links that loop, chain too deep or that the kernel's
# protected_symlinks would refuse; descriptor and device inputs; files that cannot be
# replaced where they are; signals and the file-size limit while a named temporary file
# exists; the folder synced after the rename, once for many outputs; every system call
# interrupted once (EINTR) or failing. Each case starts from a fresh copy of
# examples/demo.fx as in.fx, which must come out unchanged, with nothing left beside it.
# Usage: file_safety.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE names the source tree)
set -uo pipefail
cli=${1:?usage: file_safety.sh PATH-TO-FX2ASM-CLI}
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" cli-file-safety
cleanup_more() { chmod -R u+w "$tmp" 2>/dev/null; }
cd "$tmp" || fail "cannot enter $tmp"
failures=0
miss() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Cases that need what this run lacks: skipped, naming the Debian package that brings it
# (none for root), and a failure under CI=true, which installs everything and runs as root.
lacks() { # what [package]
  local why="$1 is not available${2:+ (Debian package $2)}"
  if [ "${CI:-}" = true ]; then
    miss "CI=true: $why"
  else
    echo "SKIPPED: $why"
  fi
}
demo=$src/examples/demo.fx
listing=$src/examples/demo-si.asm
FX_LISTING=$listing
export cli FX_LISTING

root=false
if [ "$(id -u)" = 0 ]; then
  root=true
  chmod 755 "$tmp"  # the cases run as another user pass through it
fi
# Without /proc: a mount namespace of its own with /proc taken away.
noproc=false
if $root && unshare --mount sh -c 'umount -l /proc && [ ! -e /proc/self ]' 2>/dev/null; then
  noproc=true
fi
have_strace=false
command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null && have_strace=true
# Every traced run is bounded: a program that strace stops or holds and that never goes
# on fails its case instead of holding up the test.
strace() { timeout -k 5 120 strace "$@"; }
# A sanitized build: its runtime needs /proc (without it, it writes a warning to whatever
# standard error is) and LeakSanitizer cannot run under strace's ptrace. The cases
# without /proc are the normal build's, and leaks are not looked for here.
sanitized=false
# (grep reads all of ldd's output: with -q it could end ldd early, which pipefail counts.)
if ldd "$cli" 2>/dev/null | grep libasan >/dev/null; then
  sanitized=true
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi

# Runs COMMAND (bash, in a fresh folder holding in.fx) and checks its status, its standard
# error against PATTERN (a whole line after "fx2asm-cli: "; empty: nothing said), in.fx
# unchanged and no temporary file left. The folder stays as case/ for further checks.
check() { # name status pattern command
  local name=$1 status=$2 pattern=$3 command=$4
  rm -rf case && mkdir case && cp "$demo" case/in.fx
  (cd case && bash -c "$command" >../out.txt 2>../err.txt </dev/null)
  local got=$?
  [ "$got" = "$status" ] || miss "$name: status $got, expected $status ($(cat err.txt))"
  if [ -z "$pattern" ]; then
    [ ! -s err.txt ] || miss "$name: said '$(cat err.txt)'"
  else
    [ "$(wc -l <err.txt)" = 1 ] && grep -Eq "^fx2asm-cli: $pattern\$" err.txt ||
      miss "$name: stderr '$(cat err.txt)', expected 'fx2asm-cli: $pattern'"
  fi
  cmp -s case/in.fx "$demo" || miss "$name: in.fx was changed"
  local left
  left=$(find case -name '.fx2asm-*' -print)
  [ -z "$left" ] || miss "$name: left $left"
}
# Rows: name | status | stderr pattern | command.
table() {
  local name status pattern command
  while IFS='|' read -r name status pattern command; do
    [ -n "$name" ] && check "$name" "$status" "$pattern" "$command"
  done
}

# ---- 1. The input as standard input, standard output or a descriptor's name ----
table <<'EOF'
-o the input, from standard input|2|error: the output in.fx would overwrite the input <stdin>|"$cli" -o in.fx - <in.fx
--preview the input, from standard input|2|error: the preview in.fx would overwrite the input <stdin>|"$cli" --preview in.fx - <in.fx
--wav over standard input|2|error: the sound file \./EFECTO0\.wav would overwrite the input <stdin>|cp in.fx EFECTO0.wav && "$cli" -q --wav . - <EFECTO0.wav; s=$?; cmp -s EFECTO0.wav in.fx && exit $s
-o - appended to the input|2|error: the output <stdout> would overwrite the input in\.fx|"$cli" -o - in.fx >>in.fx
--list appended to the input|2|error: standard output is the input in\.fx|"$cli" --list in.fx >>in.fx
standard input read-write as output|2|error: the output <stdout> would overwrite the input <stdin>|"$cli" - <in.fx 1<>in.fx
-o /dev/stdin read-write|2|error: the output /dev/stdin would overwrite the input <stdin>|"$cli" -o /dev/stdin - 0<>in.fx
-o /dev/fd/3 read-write|2|error: the output /dev/fd/3 would overwrite the input in\.fx|"$cli" -o /dev/fd/3 in.fx 3<>in.fx
-o /proc/self/fd/3 read-write|2|error: the output /proc/self/fd/3 would overwrite the input in\.fx|"$cli" -o /proc/self/fd/3 in.fx 3<>in.fx
-o /dev/stdout over the input|2|error: the output /dev/stdout would overwrite the input in\.fx|"$cli" -o /dev/stdout in.fx 1<>in.fx
standard error is the input: nothing said|2||"$cli" -o /dev/stderr in.fx 2<>in.fx
--preview /dev/fd/3 read-write|2|error: the preview /dev/fd/3 would overwrite the input in\.fx|"$cli" --preview /dev/fd/3 in.fx 3<>in.fx
a device on both ends is no clash|1|<stdin>: error: the input is empty|"$cli" -q -o /dev/stdout - </dev/null >/dev/null
EOF
if $sanitized; then
  echo "note: the cases without /proc are left to the build without sanitizers"
elif $noproc; then
  # The same with /proc gone: a descriptor is known by fstat of the descriptor itself.
  table <<'EOF'
no /proc: -o /dev/fd/3|2|error: the output /dev/fd/3 would overwrite the input in\.fx|unshare --mount sh -c 'umount -l /proc; "$cli" -o /dev/fd/3 in.fx 3<>in.fx'
no /proc: -o /dev/stdout|2|error: the output /dev/stdout would overwrite the input in\.fx|unshare --mount sh -c 'umount -l /proc; "$cli" -o /dev/stdout in.fx 1<>in.fx'
no /proc: -o /dev/stderr|2||unshare --mount sh -c 'umount -l /proc; "$cli" -o /dev/stderr in.fx 2<>in.fx'
no /proc: --preview /dev/fd/3|2|error: the preview /dev/fd/3 would overwrite the input in\.fx|unshare --mount sh -c 'umount -l /proc; "$cli" --preview /dev/fd/3 in.fx 3<>in.fx'
no /proc: -o /dev/stdin|2|error: the output /dev/stdin would overwrite the input <stdin>|unshare --mount sh -c 'umount -l /proc; "$cli" -o /dev/stdin - 0<>in.fx'
no /proc: /dev/stdin as input|0||unshare --mount sh -c 'umount -l /proc; "$cli" -q -o out.asm /dev/stdin <in.fx'
EOF
  cmp -s case/out.asm "$listing" || miss "no /proc: /dev/stdin as input: another listing"
else
  lacks "a mount namespace without /proc (root and unshare)" util-linux
fi

# ---- 2. Destination links as the kernel follows them ----
# Chains: cN -> ... -> c0.asm, a file; the kernel follows 40 links and no more.
chain() { # links
  : >c0.asm
  local i
  for i in $(seq 1 "$1"); do ln -s "c$((i - 1)).asm" "c$i.asm"; done
}
export -f chain
table <<'EOF'
a link to itself|1|a\.asm: error: cannot follow the link: Too many levels of symbolic links|ln -s a.asm a.asm && "$cli" -q -o a.asm in.fx; s=$?; [ -L a.asm ] && exit $s
a loop of two, -o|1|b1\.asm: error: cannot follow the link: Too many levels of symbolic links|ln -s b2.asm b1.asm && ln -s b1.asm b2.asm && "$cli" -q -o b1.asm in.fx; s=$?; [ -L b1.asm ] && [ -L b2.asm ] && exit $s
a loop of two, --output-dir|1|\./in\.asm: error: cannot follow the link: Too many levels of symbolic links|ln -s b2.asm in.asm && ln -s in.asm b2.asm && "$cli" -q --output-dir . in.fx; s=$?; [ -L in.asm ] && exit $s
a loop of two, --preview|1|p\.html: error: cannot follow the link: Too many levels of symbolic links|ln -s q.html p.html && ln -s p.html q.html && "$cli" -q --preview p.html in.fx; s=$?; [ -L p.html ] && exit $s
a loop of two, --wav|1|\./EFECTO0\.wav: error: cannot follow the link: Too many levels of symbolic links|ln -s w.wav EFECTO0.wav && ln -s EFECTO0.wav w.wav && { "$cli" -q --wav . in.fx 2>&1 | grep -v 'no sound file' >&2; s=${PIPESTATUS[0]}; }; [ -L EFECTO0.wav ] && exit $s
a chain of 41 links|1|c41\.asm: error: cannot follow the link: Too many levels of symbolic links|chain 41 && "$cli" -q -o c41.asm in.fx; s=$?; [ ! -s c0.asm ] && [ -L c1.asm ] && exit $s
a chain of 40 links: the file at its end replaced|0||chain 40 && "$cli" -q -o c40.asm in.fx && [ -s c0.asm ] && for i in $(seq 40); do [ -L c$i.asm ] || exit 9; done
a chain of 3: the middle link stays|0||chain 3 && "$cli" -q -o c3.asm in.fx && [ -L c2.asm ] && [ -L c1.asm ] && [ -s c0.asm ] && [ "$(ls -A | wc -l)" = 5 ]
EOF
if $root; then
  # A sticky folder anyone may write, holding another user's link to root's file: the
  # kernel's protected_symlinks refuses to follow it (whatever the sysctl says here);
  # root's own link there, or the folder owner's, is followed.
  table <<'EOF'
another user's link in a sticky folder|1|st/victim\.asm: error: cannot follow the link: Permission denied|mkdir st keep && chmod 1777 st && echo secret >keep/file && chmod 600 keep/file && ln -s ../keep/file st/victim.asm && chown -h 1234:1234 st/victim.asm && "$cli" -q -o st/victim.asm in.fx; s=$?; [ "$(cat keep/file)" = secret ] && [ -L st/victim.asm ] && exit $s
one's own link in a sticky folder|0||mkdir st keep && chmod 1777 st && echo secret >keep/file && ln -s ../keep/file st/mine.asm && "$cli" -q -o st/mine.asm in.fx && [ -L st/mine.asm ] && [ -s keep/file ] && [ "$(cat keep/file)" != secret ]
EOF
else
  lacks "root (to own links as another user)"
fi

# ---- 7. Descriptor and device inputs ----
table <<'EOF'
/dev/stdin with nothing beside it|2|error: /dev/stdin is no regular file, so nothing is written beside it: give -o FILE or --output-dir DIR|"$cli" /dev/stdin <in.fx
a pipe by name with nothing beside it|2|error: /dev/fd/3 is no regular file, so nothing is written beside it: give -o FILE or --output-dir DIR|cat in.fx | "$cli" /dev/fd/3 3<&0
/dev/stdin with -o|0||"$cli" -q -o out.asm /dev/stdin <in.fx
/dev/zero read no further than its first piece|1|/dev/zero: error: neither an effects bank .*|"$cli" -o out.asm /dev/zero
standard input from /dev/zero|1|<stdin>: error: neither an effects bank .*|"$cli" -o out.asm - </dev/zero
EOF
[ ! -e /dev/stdin.asm ] || miss "/dev/stdin.asm was made"
if $have_strace; then
  rm -f reads.txt
  strace -o reads.txt -e trace=read -P /dev/zero "$cli" -o zero.asm /dev/zero 2>/dev/null
  reads=$(grep -c '^read(' reads.txt)
  [ "$reads" -le 2 ] || miss "/dev/zero: $reads reads before the error"
fi

# ---- From 11: files the shell's > writes that cannot be replaced whole where they are:
# refused, saying how to write in place. ----
hint='\(it is never written over in place, which a failure would leave cut short; to do that anyway, as the shell does, give -o - >FILE\)'
if $root; then
  export hint
  table <<EOF
a writable file in a folder one may not write|1|ro/out\.asm: error: cannot create its replacement beside it: Permission denied $hint|mkdir ro && echo old >ro/out.asm && chmod 666 ro/out.asm && chmod 555 ro && setpriv --reuid=65534 --regid=65534 --clear-groups "\$cli" -q -o ro/out.asm in.fx; s=\$?; [ "\$(cat ro/out.asm)" = old ] && exit \$s
... written in place as the hint says|0||mkdir ro && echo old >ro/out.asm && chmod 666 ro/out.asm && chmod 555 ro && setpriv --reuid=65534 --regid=65534 --clear-groups "\$cli" -q -o - in.fx >ro/out.asm && cmp -s ro/out.asm "$listing"
another user's 0666 file in a sticky folder|1|st/out\.asm: error: cannot replace it, so it is left as it was: Operation not permitted $hint|mkdir st && chmod 1777 st && echo old >st/out.asm && chmod 666 st/out.asm && setpriv --reuid=65534 --regid=65534 --clear-groups "\$cli" -q -o st/out.asm in.fx; s=\$?; [ "\$(cat st/out.asm)" = old ] && exit \$s
a file mounted on its own|1|out\.asm: error: cannot replace it, so it is left as it was: Device or resource busy $hint|echo old >out.asm && echo other >other.asm && unshare --mount sh -c 'mount --bind other.asm out.asm && "\$cli" -q -o out.asm in.fx'; s=\$?; [ "\$(cat other.asm)" = other ] && exit \$s
EOF
else
  lacks "root (to run as another user and to bind-mount)"
fi

# ---- Replaced files: mode kept, execute bits included ----
table <<'EOF'
an executable file keeps its mode|0||echo old >x.asm && chmod 751 x.asm && "$cli" -q -o x.asm in.fx && [ "$(stat -c %a x.asm)" = 751 ]
EOF

if ! $have_strace; then
  lacks "strace (interrupted and failing calls, signals, the folder's sync)" strace
  [ "$failures" = 0 ] || fail "$failures of the checks failed"
  echo "PASS"
  exit 0
fi

# ---- 8. Every call interrupted once (EINTR) is made again; a failing one leaves the
# destination as it was and nothing beside it. "named": the temporary file gets a name
# at once, as where the system has no unnamed files. ----
named='-e inject=access:error=ENOENT'
# strace with the program's standard error alone: strace's own notes are dropped.
traced() { { strace -o /dev/null "$@" 2>&1 1>&3 | grep -v '^strace: ' >&2; return "${PIPESTATUS[0]}"; } 3>&1; }
export named
export -f traced
table <<'EOF'
EINTR on the input's openat|0||traced -e inject=openat:error=EINTR:when=1 -P in.fx "$cli" -q -o out.asm in.fx && cmp -s out.asm "$FX_LISTING"
EINTR on read|0||traced -e inject=read:error=EINTR:when=1 -P in.fx "$cli" -q -o out.asm in.fx && cmp -s out.asm "$FX_LISTING"
EINTR on write|0||traced -e inject=write:error=EINTR:when=1 "$cli" -q -o out.asm in.fx && cmp -s out.asm "$FX_LISTING"
EINTR on fsync|0||traced -e inject=fsync:error=EINTR:when=1 "$cli" -q -o out.asm in.fx && cmp -s out.asm "$FX_LISTING"
EINTR on the unnamed file's openat|0||mkdir d && traced -e inject=openat:error=EINTR:when=1 -P d/ "$cli" -q -o d/out.asm in.fx && cmp -s d/out.asm "$FX_LISTING"
EINTR on linkat, new name|0||traced -e inject=linkat:error=EINTR:when=1 "$cli" -q -o out.asm in.fx && cmp -s out.asm "$FX_LISTING"
EINTR on linkat, replacing|0||echo old >out.asm && traced -e inject=linkat:error=EINTR:when=1 "$cli" -q -o out.asm in.fx && cmp -s out.asm "$FX_LISTING"
EINTR on rename|0||echo old >out.asm && traced -e inject=rename:error=EINTR:when=1 "$cli" -q -o out.asm in.fx && cmp -s out.asm "$FX_LISTING"
EINTR on rename, named|0||echo old >out.asm && traced $named -e inject=rename:error=EINTR:when=1 "$cli" -q -o out.asm in.fx && cmp -s out.asm "$FX_LISTING"
EIO on rename|1|out\.asm: error: cannot replace it, so it is left as it was: Input/output error|echo old >out.asm && traced -e inject=rename:error=EIO "$cli" -q -o out.asm in.fx; s=$?; [ "$(cat out.asm)" = old ] && exit $s
EIO on rename, named|1|out\.asm: error: cannot replace it, so it is left as it was: Input/output error|echo old >out.asm && traced $named -e inject=rename:error=EIO "$cli" -q -o out.asm in.fx; s=$?; [ "$(cat out.asm)" = old ] && exit $s
EIO on the folder's fsync|1|out\.asm: error: the new file is in place, but its folder cannot be made durable: Input/output error|traced -e inject=fsync:error=EIO:when=2 "$cli" -q -o out.asm in.fx
150 outputs waiting together, named|0||mkdir d && for i in $(seq 150); do cp in.fx $i.fx; done && traced $named "$cli" -q --output-dir d [0-9]*.fx && [ "$(ls -A d | wc -l)" = 150 ] && cmp -s d/150.asm "$FX_LISTING"
one of three outputs fails its sync|1|d/b\.asm: error: cannot write all of it, so it is left as it was: Input/output error|mkdir d && for f in a b c; do cp in.fx $f.fx; echo old >d/$f.asm; done && traced -e inject=fsync:error=EIO:when=2 "$cli" -q --output-dir d a.fx b.fx c.fx; s=$?; [ "$(cat d/b.asm)" = old ] && cmp -s d/a.asm "$FX_LISTING" && cmp -s d/c.asm "$FX_LISTING" && [ "$(ls -A d | wc -l)" = 3 ] && exit $s
the file-size limit|1|out\.asm: error: cannot write all of it, so it is left as it was: File too large|echo old >out.asm && (ulimit -f 0; exec "$cli" -q -o out.asm in.fx) 2>&1 | cat >&2; s=${PIPESTATUS[0]}; [ "$(cat out.asm)" = old ] && exit $s
the file-size limit, named|1|out\.asm: error: cannot write all of it, so it is left as it was: File too large|echo old >out.asm && (ulimit -f 0; traced $named "$cli" -q -o out.asm in.fx) 2>&1 | cat >&2; s=${PIPESTATUS[0]}; [ "$(cat out.asm)" = old ] && exit $s
EOF

# ---- 5. The folder is synced after the new name appears; 8: the temporary link is made
# in the destination's folder, not the current one ----
mkdir -p dest && cp "$demo" in.fx && echo old >dest/out.asm
strace -y -o sync.txt -e trace=fsync,linkat,rename "$cli" -q -o dest/out.asm in.fx ||
  miss "a traced run failed"
grep -q "^linkat(.*\"dest/\.fx2asm-" sync.txt || miss "the temporary link is not in dest/: $(cat sync.txt)"
grep -v '^+++' sync.txt | tail -n 1 | grep -q "^fsync([0-9]*<$tmp/dest>) = 0" ||
  miss "the folder is not synced after the rename: $(cat sync.txt)"
grep -B1 "^fsync([0-9]*<$tmp/dest>)" sync.txt | head -n 1 | grep -q '^rename(' ||
  miss "the folder's sync does not follow the rename: $(cat sync.txt)"

# Many outputs of one run: every file's data synced before any takes its name, then the
# folder once, after the last name.
mkdir -p many && for f in a b c; do cp "$demo" $f.fx; done && echo old >many/b.asm
strace -y -o many.txt -e trace=fsync,linkat,rename "$cli" -q --output-dir many a.fx b.fx c.fx ||
  miss "a traced run of three inputs failed"
order=$(grep -v '^+++' many.txt | awk -v folder="<$tmp/many>)" '
  /^fsync/ { print (index($0, folder) ? "folder" : "data"); next }
  /^(linkat|rename)/ { print "name" }' | uniq -c | awk '{ printf "%s %s ", $1, $2 }')
[ "$order" = "3 data 4 name 1 folder " ] ||
  miss "three outputs: not their data, then their names, then the folder once: $order ($(cat many.txt))"

# ---- 4. Signals while a named temporary file exists (strace holds the finished file's
# fsync): nothing is left, the destination keeps what it held, the status is the
# signal's; a signal ignored from the start stays ignored and the run ends well. ----
FX_LISTING=$listing python3 - "$cli" "$demo" <<'PY' || miss "signals"
import os, resource, shutil, signal, subprocess, sys, time
cli, demo = sys.argv[1], sys.argv[2]
failed = []
def held_run(sig, ignored):
    shutil.rmtree("sig", ignore_errors=True)
    os.makedirs("sig")
    shutil.copy(demo, "sig/in.fx")
    with open("sig/out.asm", "w") as f:
        f.write("old")
    def prepare():
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        if ignored:
            signal.signal(sig, signal.SIG_IGN)
    tracer = subprocess.Popen(
        ["strace", "-o", "/dev/null", "-qq", "-e", "trace=fsync,access", "-e",
         "inject=fsync:delay_enter=1500000:when=1", "-e", "inject=access:error=ENOENT",
         cli, "-q", "-o", "out.asm", "in.fx"], cwd="sig", stderr=subprocess.DEVNULL,
        preexec_fn=prepare)
    child = None
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = subprocess.run(["pgrep", "-P", str(tracer.pid), "-x", "fx2asm-cli"],
                               capture_output=True, text=True).stdout.split()
        try:
            if found:
                child = int(found[0])
                state = open(f"/proc/{child}/stat").read().rsplit(")", 1)[1].split()[0]
                names = os.listdir(f"{os.getcwd()}/sig")
                if state == "t" and any(n.startswith(".fx2asm-") for n in names):
                    break
        except OSError:
            pass
        time.sleep(0.01)
    else:
        failed.append(f"{signal.Signals(sig).name}: the run never reached its fsync in 20 s")
    if child:
        os.kill(child, sig)
    try:
        status = tracer.wait(timeout=30)
    except subprocess.TimeoutExpired:
        tracer.kill()
        status = tracer.wait()
    return status, sorted(os.listdir("sig")), open("sig/out.asm", "rb").read()
for sig in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGALRM):
    status, left, content = held_run(sig, False)
    if status != -sig or left != ["in.fx", "out.asm"] or content != b"old":
        failed.append(f"{signal.Signals(sig).name}: status {status}, left {left}, {content[:20]!r}")
status, left, content = held_run(signal.SIGHUP, True)
if status != 0 or left != ["in.fx", "out.asm"] or content != open(os.environ["FX_LISTING"], "rb").read():
    failed.append(f"SIGHUP ignored from the start: status {status}, left {left}")
for failure in failed:
    print("FAIL:", failure, file=sys.stderr)
sys.exit(1 if failed else 0)
PY

[ "$failures" = 0 ] || fail "$failures of the checks failed"
echo "PASS"
