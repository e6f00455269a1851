#!/usr/bin/env bash
# The preview page of 100,000 effects in Debian's chromium at 390 px and 1,280 px: every
# card reachable with the keyboard, the last one's plot drawn and its sound equal to
# --wav, no long pause while the cards are made, no axe-core violation (scale.py).
# Usage: scale.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE: the source tree)
set -euo pipefail
cli=$1
src=${FX_SOURCE:?}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" preview-scale
need_tools chromium
fail_logs+=("$tmp/chromium.log")
# axe-core comes from npm (scripts/install-deps.sh); without it the rest still runs.
axe=${FX_NPM_DIR:-/opt/fx2asm-npm}/node_modules/axe-core/axe.min.js
[ -f "$axe" ] || axe=

"$python" "$src/tests/preview/scale.py" "$cli" "$tmp" ${axe:+"$axe"} ||
  fail "the preview page of 100,000 effects"
echo "ok: the preview page of 100,000 effects"
