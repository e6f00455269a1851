#!/usr/bin/env bash
# The real program under valgrind, its questions answered on a pseudo-terminal (the
# terminal dialogs, so no GTK), over every effects and XML fixture: no memory error and
# no leak, whatever the file makes of the run.
# Usage: valgrind_fixtures.sh PATH-TO-FX2ASM   (FX_SOURCE names the source tree)
set -euo pipefail
exe=${1:?usage: valgrind_fixtures.sh PATH-TO-FX2ASM}
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
# shellcheck source=lib/common.sh
source "$src/tests/e2e/lib/common.sh" valgrind
need_tools python3 valgrind

# The session runs one program: a wrapper puts valgrind in front, one log per run.
cat >"$tmp/under-valgrind" <<WRAPPER
#!/bin/sh
exec valgrind --quiet --error-exitcode=99 --leak-check=full \\
  --errors-for-leak-kinds=definite,indirect,possible \\
  --show-leak-kinds=definite,indirect,possible --log-file="$tmp/valgrind.%p.log" "$exe"
WRAPPER
chmod +x "$tmp/under-valgrind"
fail_logs+=("$tmp/session.log")

python3 - "$tmp/under-valgrind" "$tmp" "$src" >"$tmp/session.log" 2>&1 <<'PYTHON' ||
import glob, os, sys
sys.path.insert(0, os.path.join(sys.argv[3], "tests", "e2e", "lib"))
from pty_session import CONTINUE, OPEN, QUESTION, SAVE, Failure, Session

exe, folder, src = sys.argv[1:4]
fixtures = sorted(glob.glob(os.path.join(src, "examples", "*.fx")) +
                  glob.glob(os.path.join(src, "tests", "fixtures", "xml", "*.xml")) +
                  glob.glob(os.path.join(src, "tests", "fuzz", "corpus", "load", "*")))
failed = False
for number, fixture in enumerate(fixtures):
    session = Session(exe, folder)
    opens = 0
    try:
        while True:
            got = session.next_prompt()
            if got is None:
                break
            title = got[0]
            if title == OPEN:
                # The fixture first; a cancel when the open dialog comes back.
                session.answer((fixture if opens == 0 else "").encode() + b"\n")
                opens += 1
            elif title == SAVE:
                session.answer(os.path.join(folder, f"out{number}.asm").encode() + b"\n")
            elif title == QUESTION:
                session.answer(b"s\n" if number % 2 == 0 else b"n\n")
            else:
                session.answer(b"\n")
        status = session.finish()
    except Failure as failure:
        session.proc.kill()
        print(f"{fixture}: {failure}\n{session.seen}")
        failed = True
        continue
    print(f"{os.path.basename(fixture)}: exit status {status}")
    failed = failed or status != 0
sys.exit(1 if failed else 0)
PYTHON
  {
    for log in "$tmp"/valgrind.*.log; do [ -s "$log" ] && cat "$log"; done
    fail "a run under valgrind failed or found an error"
  }
runs=$(grep -c 'exit status 0' "$tmp/session.log")
for log in "$tmp"/valgrind.*.log; do
  [ -s "$log" ] && { cat "$log"; fail "valgrind reported: $log"; }
done
echo "valgrind: $runs runs, no error, no leak"
