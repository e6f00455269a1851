#!/usr/bin/env bash
# The real program without a display, its questions answered on a
# pseudo-terminal: conversions with Yes and No, a cancel, and the refusal to
# start with neither a display nor a terminal.
# Usage: terminal_dialogs.sh PATH-TO-FX2ASM   (FX_SOURCE names the source tree)
set -euo pipefail
exe=${1:?usage: terminal_dialogs.sh PATH-TO-FX2ASM}
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
# shellcheck source=lib/common.sh
source "$src/tests/e2e/lib/common.sh" terminal
need_tools python3
python3 "$src/tests/e2e/lib/terminal_session.py" "$exe" "$src" || fail "the terminal session failed"
