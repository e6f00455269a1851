# Shared by the end-to-end tests: skipping, failing, the scratch folder and its
# cleanup, and a private X display. Source it with the test's short name:
#   source "$src/tests/e2e/lib/common.sh" NAME
# It defines tmp (the scratch folder, removed on exit), xvfb_pid and
# program_pid (killed on exit), and fail_logs (files whose last lines fail
# shows). A test may define cleanup_more (run before the display goes) and
# report_more (more diagnostics on failure).

tmp=$(mktemp -d "/tmp/fx2asm-${1:-e2e}.XXXXXX")
xvfb_pid=
program_pid=
fail_logs=("$tmp/xvfb.log")

cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  if declare -F cleanup_more >/dev/null; then cleanup_more; fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# Ends the test as failed with MESSAGE, showing the logs.
fail() {
  echo "FAIL: $*" >&2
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
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  local _
  for _ in $(seq 200); do
    [ -s "$tmp/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.1
  done
  [ -s "$tmp/display" ] || fail "Xvfb gave no display number within 20 s"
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
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return; }
    [ "$SECONDS" -lt "$deadline" ] || return 0
    sleep 0.2
  done
}

# Waits for the program's end; fails unless it exits with status $1.
expect_exit() {
  local rc=0
  wait "$program_pid" || rc=$?
  program_pid=
  [ "$rc" = "$1" ] || fail "the program exited with status $rc, expected $1"
}

# Sends keys to whatever has the keyboard focus.
keys() { timeout 10 xdotool key --delay 100 "$@" || fail "xdotool key $*"; }
