#!/usr/bin/env bash
# The cross-built fx2asm.exe under Wine given effects files whose trees cannot fit in
# its 2 GiB of address space (the image is not large-address-aware): deep nesting and
# many tiny elements, from make_oversized.py. Each run must go through the dialogs and
# end with a message and exit status 0: no crash, no hang. Prints the process's peak
# memory for each file.
# Usage: wine_limits.sh PATH-TO-LINUX-FX2ASM
#   FX_SOURCE names the source tree, FX_WINDOWS_EXE the .exe (empty: skipped).
set -uo pipefail
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
exe=${FX_WINDOWS_EXE:-}

# shellcheck source=lib/common.sh
source "$src/tests/e2e/lib/common.sh" wine-limits
[ -n "$exe" ] || skip "fx2asm.exe at its memory limits: no fx2asm.exe was built" \
  "(FX_WINDOWS_EXE is empty)"
# shellcheck source=lib/wine_gui.sh
source "$src/tests/e2e/lib/wine_gui.sh"

# Peak resident and virtual sizes in MiB of the fx2asm.exe process of this prefix,
# sampled until $tmp/sampled appears; written to $tmp/memory.
sample_memory() {
  local pid= rss=0 vm=0 r v candidate
  while [ ! -e "$tmp/sampled" ]; do
    if [ -z "$pid" ] || [ ! -e "/proc/$pid" ]; then
      pid=
      for candidate in $(pgrep -f 'fx2asm[.]exe'); do
        tr '\0' '\n' <"/proc/$candidate/environ" 2>/dev/null |
          grep -qxF "WINEPREFIX=$WINEPREFIX" && pid=$candidate && break
      done
    fi
    if [ -n "$pid" ] && read -r r v < <(awk '/^VmHWM/ { r = $2 } /^VmSize/ { v = $2 }
                                 END { print r + 0, v + 0 }' "/proc/$pid/status" 2>/dev/null); then
      ((r > rss)) && rss=$r
      ((v > vm)) && vm=$v
    fi
    sleep 0.2
  done
  echo "$((rss / 1024)) $((vm / 1024))" >"$tmp/memory"
}

session_wait=120 program_timeout=600
for case_ in "deep 48" "flat 200"; do
  read -r shape megabytes <<<"$case_"
  input=$work/$shape.fx
  python3 "$src/tests/e2e/wine/make_oversized.py" "$input" "$shape" "$megabytes" ||
    fail "could not write the $shape file"
  step "$shape nesting, $megabytes MiB"
  rm -f "$tmp/sampled"
  sample_memory &
  session "$input" "$work/$shape.asm" n >"$tmp/session.got"
  touch "$tmp/sampled"
  wait
  cat "$tmp/session.got"
  echo "   peak resident / virtual MiB: $(cat "$tmp/memory")"
  rm -f "$input"
done

echo "PASS after $((SECONDS - started)) s"
