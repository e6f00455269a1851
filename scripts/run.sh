#!/usr/bin/env bash
# Sets up, builds and starts fx2asm (GTK dialogs on a display, questions on the terminal otherwise).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh linux
cmake --preset dev >/dev/null
cmake --build build/dev -j "$(nproc)" --target fx2asm
exec build/dev/bin/fx2asm
