#!/usr/bin/env bash
# The web test's waits end and say where they were: browser.py driving a page that never
# answers (a form without the page's script, so no conversion ever ends), with a deadline
# of 5 s a reply, must fail on its own, naming the case and the step it waited in, long
# before anything outside has to stop it.
# Usage: deadline.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE: the source tree)
set -euo pipefail
cli=$1
src=${FX_SOURCE:?}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" web-deadline
need_tools chromium
# The test checks the empty page with axe-core before it converts.
FX_AXE=${FX_NPM_DIR:-/opt/fx2asm-npm}/node_modules/axe-core/axe.min.js
[ -f "$FX_AXE" ] || skip "axe-core is not installed (scripts/install-deps.sh)"
export FX_AXE
mkdir "$tmp/site" "$tmp/artifacts"
cat >"$tmp/site/index.html" <<'HTML'
<!doctype html>
<html lang="en"><title>A page that never answers</title>
<form id="form"><label for="file">File</label> <input type="file" id="file"></form>
<a id="download">Download</a>
</html>
HTML
cp "$src/examples/demo.fx" "$tmp/demo.fx"

started=$SECONDS
status=0
FX_WEB_DEADLINE=5 timeout -k 10 120 "$python" "$src/tests/web/browser.py" "$cli" "$tmp/site" "$tmp" \
  "$tmp/artifacts" "$tmp/demo.fx" >"$tmp/out.log" 2>&1 || status=$?
took=$((SECONDS - started))
cat "$tmp/out.log"
[ "$status" != 124 ] && [ "$status" != 137 ] || fail "browser.py did not end on its own within 120 s"
[ "$status" = 1 ] || fail "browser.py ended with status $status, not 1"
grep -q "^FAIL: chromium gave no reply to Runtime.evaluate within 5.0 s (at 'demo.fx' (defaults): the conversion)\$" \
  "$tmp/out.log" || fail "the failure does not say what it waited for and where"
echo "PASS: the wait failed after $took s, naming the case"
