#!/usr/bin/env bash
# Sets up everything, builds the Linux and Windows programs and runs every test: each
# test whose code under test is sanitized with AddressSanitizer and
# UndefinedBehaviorSanitizer, each fuzz harness for a bounded number of runs, the
# Release builds with GCC and clang (their unit tests on the clang one), then everything
# (unit, GTK under Xvfb, terminal, valgrind, emulators, browsers and Wine) on the normal
# build. Every build makes warnings errors.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)

bash scripts/install-deps.sh all

echo "== sanitizer build"
cmake --preset asan -DFX_WERROR=ON >/dev/null
cmake --build build/asan -j "$jobs"
# Left to the main build below, where they run once: the Wine tests (they drive the
# Windows build, which has no sanitizers), valgrind's (it cannot run a sanitized program),
# and those whose sanitized part is only the converter making their input, which the
# command-line, preview sound and unit tests run here as well: the emulators (openMSX and
# Fuse play what fx2asm-cli writes), the web page (emscripten's build; fx2asm-cli only
# runs the command lines it shows) and the preview page in chromium, at any size (fx2asm-cli
# --preview and --wav run here in preview.sound).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$top/tests/lsan.supp:print_suppressions=0 \
  ctest --test-dir build/asan -E '^(e2e[.](wine|valgrind)|cli[.]wine|emulators[.]|web[.]|preview[.](browser|scale)$)' \
  -j "$jobs" --output-on-failure

echo "== fuzz harnesses (bounded)"
bash scripts/fuzz.sh --runs 20000

# The build types that users and packagers build, with both compilers, the bench's programs
# included; built side by side, with the unit tests run on one.
echo "== Release builds with GCC and clang"
mkdir -p build/logs
declare -A pids
for preset in release clang; do
  { cmake --preset "$preset" -DFX_WERROR=ON -DFX_BUILD_BENCH=ON &&
    cmake --build "build/$preset" -j "$jobs"; } >"build/logs/$preset.log" 2>&1 &
  pids[$preset]=$!
done
for preset in release clang; do
  if ! wait "${pids[$preset]}"; then
    grep -E 'error|warning' "build/logs/$preset.log" | head -n 40 >&2
    tail -n 20 "build/logs/$preset.log" >&2
    echo "!! the $preset build failed (build/logs/$preset.log)" >&2
    exit 1
  fi
done
ctest --test-dir build/clang -L unit -j "$jobs" --output-on-failure

# Under CI=true a Windows program that cannot be built fails the run (and the
# Wine tests fail instead of skipping); elsewhere its tests are skipped loudly.
windows_exe=
echo "== Windows build"
if bash scripts/build-windows.sh build/windows; then
  windows_exe=$top/build/windows/fx2asm.exe
elif [ "${CI:-}" = true ]; then
  echo "!! CI=true: the Windows build failed" >&2
  exit 1
else
  echo "!! the Windows build could not be made here; its tests will be skipped" >&2
fi

echo "== build"
cmake --preset dev -DFX_WERROR=ON -DFX_WINDOWS_EXE="$windows_exe" >/dev/null
cmake --build build/dev -j "$jobs"
ctest --test-dir build/dev -j "$jobs" --output-on-failure

echo "== packages"
# The .deb and (with the Windows build) the zip, checked as a user gets them:
# the .deb installed with dpkg -i and removed again, the zip's exes under Wine.
if [ -n "$windows_exe" ]; then
  bash scripts/package.sh build/packages
  bash tests/package/check_packages.sh build/packages/fx2asm_*.deb build/packages/fx2asm-*-win32.zip
else
  bash scripts/package.sh --no-zip build/packages
  bash tests/package/check_packages.sh build/packages/fx2asm_*.deb
fi
