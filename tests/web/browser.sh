#!/usr/bin/env bash
# The converter's web page in Debian's chromium, headless and cut off from the network,
# driven through its DevTools protocol (browser.py): for the examples, the fixtures,
# generated, damaged and empty files, names starting with '-' or holding a line end, a
# folder, a file changed and chosen again, banks, and a spread of options, the Download
# link's bytes (and those of one real download), the messages and the status equal
# fx2asm-cli's, and the command line the page shows, run,
# writes the same bytes; the page asks for nothing after loading, every control has a
# label, axe-core finds no violation in the empty page, after a conversion and in the
# preview frame, at 400 px choosing a file brings the result into view, and it reflows to
# one column when narrow. Screenshots go to FX_ARTIFACTS.
# The site is built here with scripts/build-web.sh (kept in FX_WEB_BUILD between runs).
# Usage: browser.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE: the source tree)
set -euo pipefail
cli=$1
src=${FX_SOURCE:?}
artifacts=${FX_ARTIFACTS:?}
build=${FX_WEB_BUILD:?}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" web-browser
need_tools chromium emcc
# axe-core comes from npm, installed by scripts/install-deps.sh into a folder of its own.
FX_AXE=${FX_NPM_DIR:-/opt/fx2asm-npm}/node_modules/axe-core/axe.min.js
[ -f "$FX_AXE" ] || skip "axe-core is not installed (scripts/install-deps.sh)"
export FX_AXE
mkdir -p "$artifacts"

"$src/scripts/build-web.sh" "$build" >"$tmp/build.log" 2>&1 || {
  fail_logs+=("$tmp/build.log")
  fail "scripts/build-web.sh failed"
}

# The inputs: every example and fixture, generated ones, and damaged ones.
mkdir "$tmp/inputs"
cp "$src"/examples/*.fx "$src"/tests/fixtures/*/*.fx "$tmp/inputs/"
cp "$src/tests/fixtures/xml/malformed.xml" "$src/tests/fixtures/xml/empty.xml" "$tmp/inputs/"
mkdir "$tmp/generated"
"$python" "$src/tests/cli/make_effects.py" "$tmp/generated" >/dev/null
cp "$tmp"/generated/* "$tmp/inputs/"
: >"$tmp/inputs/empty.fx"
printf '<?xml version="1.0"?>\n<!-- no root -->\n' >"$tmp/inputs/no-root.fx"
head -c 700 "$src/examples/demo.fx" >"$tmp/inputs/cut.fx"
# Banks: the example's, one effect of it, and one whose frames our data cannot hold.
"$cli" -q --format afb -o "$tmp/inputs/demo.afb" "$src/examples/demo.fx"
"$cli" -q --format afx -o "$tmp/inputs/salto.afx" - <<<'<FxFile><Fx><Name>Salto</Name><Volumes>CgsM</Volumes><Frequencies><int>150</int><int>140</int><int>130</int></Frequencies></Fx></FxFile>'
printf '\001\001\000\277\054\001\237\117\000\017\320\040' >"$tmp/inputs/mixer.afb"
# Names the command line takes as they are, or as ./NAME, and a folder.
cp "$src/examples/demo.fx" "$tmp/inputs/-x.fx"
cp "$src/examples/demo.fx" "$tmp/inputs/a
b.fx"
mkdir "$tmp/inputs/adir.fx"

"$python" "$src/tests/web/browser.py" "$cli" "$build/site" "$tmp" "$artifacts" "$tmp"/inputs/* ||
  fail "the page and fx2asm-cli differ"
echo "PASS: web page"
