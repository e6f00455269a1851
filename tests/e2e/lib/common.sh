# Shared by the end-to-end tests: skipping, failing, the scratch folder and its
# cleanup, and a private X display. Source it with the test's short name:
#   source "$src/tests/e2e/lib/common.sh" NAME
# It defines tmp (the scratch folder, removed on exit; kept under
# $FX_ARTIFACTS/failed/ when the test fails), xvfb_pid and program_pid (killed
# on exit), and fail_logs (files whose last lines fail shows). A test may define
# cleanup_more (run before the display goes) and report_more (more diagnostics
# on failure), and set where (the case or step it is at), which fail names.

test_name=${1:-e2e}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/fx2asm-$test_name.XXXXXX")
xvfb_pid=
program_pid=
where=
fail_logs=("$tmp/xvfb.log")

# Keeps what a failed test made (but Wine prefixes, browser profiles and the
# like) in $FX_ARTIFACTS/failed/NAME-TIME-PID, so that a rare failure can be read.
keep_scratch() {
  [ -n "${FX_ARTIFACTS:-}" ] && [ -d "$tmp" ] || return 0
  local kept
  kept=$FX_ARTIFACTS/failed/$test_name-$(date +%Y%m%d-%H%M%S)-$$
  mkdir -p "$kept" || return 0
  (cd "$tmp" && find . \( -name prefix -o -name home -o -name Default -o -name Crashpad \
                          -o -name '*ShaderCache' \) -prune -o -type f -size -8M -print0 |
    xargs -0r cp --parents -t "$kept") 2>/dev/null
  echo "(the failed test's scratch folder is kept in $kept)" >&2
}

cleanup() {
  local status=$?
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  if declare -F cleanup_more >/dev/null; then cleanup_more; fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  # Every child gets 10 s to end after the signal, then is killed.
  local children deadline=$((SECONDS + 10))
  children=$(jobs -p)
  while [ -n "$children" ] && kill -0 $children 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
  done
  [ -n "$children" ] && kill -KILL $children 2>/dev/null
  wait 2>/dev/null
  [ "$status" = 0 ] || [ "$status" = 77 ] || keep_scratch
  rm -rf "$tmp"
}
trap cleanup EXIT

# Ends the test as failed with MESSAGE, showing the logs.
fail() {
  echo "FAIL: $*${where:+ (at $where)}" >&2
  local log
  for log in "${fail_logs[@]}"; do
    if [ -s "$log" ]; then
      echo "--- $log" >&2
      tail -n 40 "$log" >&2
    fi
  done
  if declare -F report_more >/dev/null; then report_more >&2; fi
  exit 1
}

# Ends the test as skipped (status 77) with a loud REASON; under CI=true a
# missing piece is a failure instead, since CI installs everything.
skip() {
  echo "**************************************************************"
  echo "SKIPPED: $*"
  echo "**************************************************************"
  [ "${CI:-}" = true ] && fail "CI=true: nothing may be skipped"
  exit 77
}

# Skips unless every named tool is installed.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}

# Starts Xvfb with screen geometry $1 and exports DISPLAY. Xvfb picks a free
# display number and writes it to fd 3 once it accepts connections, so several
# of these tests can run at once.
start_display() {
  # -noreset: the server does not start over when its last client leaves, so that a
  # program started right after another one ended still finds it.
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  local _
  local deadline=$((SECONDS + 30))
  while [ ! -s "$tmp/display" ] && [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.1
  done
  [ -s "$tmp/display" ] || fail "Xvfb gave no display number within 30 s"
  DISPLAY=":$(tr -d '[:space:]' <"$tmp/display")"
  export DISPLAY
}

# Prints the id of the visible window titled exactly $1, waiting at most $2 s; prints
# nothing when none comes. It asks again and again instead of using xdotool's --sync,
# since one scan gives up when a window it is looking at goes away meanwhile (a dialog
# closing as the next one opens).
wait_for_window() {
  local deadline=$((SECONDS + $2)) id
  while :; do
    id=$(timeout 10 xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return; }
    [ "$SECONDS" -lt "$deadline" ] || return 0
    sleep 0.2
  done
}

# Waits for the program's end (start it under timeout, which bounds this wait);
# fails unless it exits with status $1.
expect_exit() {
  local rc=0
  wait "$program_pid" || rc=$?
  program_pid=
  [ "$rc" != 124 ] || fail "the program was still running when its time limit ended it (status 124)"
  [ "$rc" = "$1" ] || fail "the program exited with status $rc, expected $1"
}

# Sends keys to whatever has the keyboard focus.
keys() { timeout 10 xdotool key --delay 100 "$@" || fail "xdotool key $*"; }
