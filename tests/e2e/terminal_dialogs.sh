#!/usr/bin/env bash
# The real program without a display, its questions answered on a
# pseudo-terminal: conversions with Yes and No, a cancel, and the refusal to
# start with neither a display nor a terminal.
# Usage: terminal_dialogs.sh PATH-TO-FX2ASM   (FX_SOURCE names the source tree)
set -euo pipefail
exe=${1:?usage: terminal_dialogs.sh PATH-TO-FX2ASM}
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
if ! command -v python3 >/dev/null; then
  echo "skipped: python3 is not installed"
  exit 77
fi
exec python3 "$(dirname "$0")/lib/terminal_session.py" "$exe" "$src"
