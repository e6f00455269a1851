#!/usr/bin/env bash
# Runs the test command, or a chosen set of ctest tests, again and again on a loaded
# machine: with every core kept busy, and pinned to two cores (taskset -c 0,1) that are
# kept busy as well. Prints each run's time and result and, at the end, the runs, the
# failures and the slowest and median times of each kind of run; keeps each run's log.
# Not part of the test command: a test that fails here is flaky.
#
# Usage: stress.sh [options]
#   --runs N         runs of each kind (3)
#   --modes LIST     the kinds, comma-separated: loaded (every core busy, the run free to
#                    use all of them) and two-cores (the run and the load on cores 0 and 1)
#                    (both)
#   --tests REGEX    ctest's -R REGEX in the build below instead of the whole test command
#   --exclude REGEX  ctest's -E REGEX with --tests
#   --build DIR      the ctest build for --tests (build/dev)
#   --jobs J         ctest's -j for --tests (2 on two cores, 4 otherwise)
#   --load N         busy processes (one per core used)
#   --cpus LIST      the two cores of two-cores, in taskset's form (0,1)
#   --logs DIR       where each run's log goes (build/stress)
# The load is stress-ng's --cpu workers when stress-ng is installed, else busy shell loops.
# Examples:
#   bash scripts/stress.sh                      # CI=true bash .ci/run, 3 times each
#   bash scripts/stress.sh --runs 10 --tests '^(web|preview|emulators|e2e)[.]'
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

runs=3 modes=loaded,two-cores tests= exclude= build=build/dev jobs= load= logs=build/stress cpus=0,1
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --modes) modes=$2; shift 2 ;;
    --tests) tests=$2; shift 2 ;;
    --exclude) exclude=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --load) load=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "stress.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
command -v taskset >/dev/null || { echo "stress.sh: taskset is missing (package util-linux)" >&2; exit 1; }
[ "$(nproc --all)" -ge 2 ] || { echo "stress.sh: two cores are needed" >&2; exit 1; }
mkdir -p "$logs"

load_pids=()
stop_load() {
  local pid
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
}
trap stop_load EXIT

# start_load COUNT CPUS: COUNT busy processes on the cores CPUS (taskset's list form).
start_load() {
  if command -v stress-ng >/dev/null; then
    taskset -c "$2" stress-ng --cpu "$1" --quiet >/dev/null 2>&1 &
    load_pids+=($!)
  else
    local i
    for ((i = 0; i < $1; i++)); do
      taskset -c "$2" bash -c 'while :; do :; done' &
      load_pids+=($!)
    done
  fi
}

# run_once MODE NUMBER: one run; prints its line and returns its status.
run_once() {
  local mode=$1 number=$2 log=$logs/$1-$2.log pin=() count command=()
  if [ "$mode" = two-cores ]; then
    pin=(taskset -c "$cpus")
    count=${load:-2}
    start_load "$count" "$cpus"
  else
    count=${load:-$(nproc --all)}
    start_load "$count" "0-$(($(nproc --all) - 1))"
  fi
  if [ -n "$tests" ]; then
    local j=${jobs:-$([ "$mode" = two-cores ] && echo 2 || echo 4)}
    command=(ctest --test-dir "$build" -R "$tests" ${exclude:+-E "$exclude"} -j "$j" --output-on-failure)
  else
    command=(env CI=true bash .ci/run)
  fi
  local began=$SECONDS status=0
  "${pin[@]}" "${command[@]}" >"$log" 2>&1 || status=$?
  local took=$((SECONDS - began))
  stop_load
  local result=pass
  [ "$status" = 0 ] || result="FAIL (status $status)"
  local failed
  failed=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(.*\))$/\1 (\2)/p' "$log" | tr '\n' ' ')
  printf '%-9s run %2d: %5d s  %s%s  (%d busy, log %s)\n' "$mode" "$number" "$took" "$result" \
    "${failed:+: $failed}" "$count" "$log"
  # ctest's slowest tests of the run, with their times.
  local slowest
  slowest=$(sed -n 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) [.]* *\**[A-Za-z ]* *\([0-9.]*\) sec$/\2 \1/p' "$log" |
            sort -rn | head -n 5 | awk '{ printf "%s%s %.0f s", (NR > 1 ? ", " : ""), $2, $1 }')
  [ -z "$slowest" ] || echo "          slowest: $slowest"
  echo "$mode $took $status" >>"$logs/summary.txt"
  return "$status"
}

: >"$logs/summary.txt"
what=${tests:+ctest -R $tests in $build}
echo "== $runs runs of each of ${modes//,/, }: ${what:-CI=true bash .ci/run}"
failures=0
IFS=, read -r -a mode_list <<<"$modes"
for mode in "${mode_list[@]}"; do
  case $mode in loaded|two-cores) ;; *) echo "stress.sh: unknown mode $mode" >&2; exit 2 ;; esac
  for ((n = 1; n <= runs; n++)); do
    run_once "$mode" "$n" || failures=$((failures + 1))
  done
done
echo "== summary"
for mode in "${mode_list[@]}"; do
  awk -v mode="$mode" '$1 == mode { print $2, $3 }' "$logs/summary.txt" | sort -n |
    awk -v mode="$mode" '{ t[++n] = $1; if ($2 != 0) f++ }
      END { if (n) printf "%-9s %d runs, %d failed; seconds: median %d, slowest %d\n",
                          mode, n, f, t[int((n + 1) / 2)], t[n] }'
done
[ "$failures" = 0 ]
