#!/usr/bin/env bash
# Builds the optimised programs and times the conversion (asm, bin, c and --table, with and
# without noise) against Expat alone on generated effects files of 8, 32 and 128 MiB. Not
# part of the tests (bench.smoke only runs it small): timings vary from run to run and
# machine to machine; compare only the figures of one run.
# Usage: bench.sh [run.py options, e.g. --pairs 7 --sizes 8,32,512 --noise no --forms asm,c]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=build/bench

bash scripts/install-deps.sh linux
cmake --preset dev -B "$build" -DFX_BUILD_TESTS=OFF -DFX_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" \
  --target generate_effects expat_floor measure dialog_path effects_path fx2asm-cli >/dev/null
python3 bench/run.py --bin "$build/bin" --cli "$build/bin/fx2asm-cli" \
  --dialog "$build/bin/dialog_path" --data "$build/data" "$@"
files=${FX_BENCH_FILES:-2000}
if [ "$files" != 0 ]; then
  echo
  python3 bench/many_files.py --cli "$build/bin/fx2asm-cli" --measure "$build/bin/measure" \
    --data "$build/data" --count "$files"
fi
