# Helpers of the tests that drive the real program on a private X display.
# The sourcing script defines fail MESSAGE and the variables tmp (its scratch
# folder), xvfb_pid and program_pid, which its cleanup uses.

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

# Waits for the program's end; fails unless it exits with status $1.
expect_exit() {
  local rc=0
  wait "$program_pid" || rc=$?
  program_pid=
  [ "$rc" = "$1" ] || fail "the program exited with status $rc, expected $1"
}

# Sends keys to whatever has the keyboard focus.
keys() { timeout 10 xdotool key --delay 100 "$@" || fail "xdotool key $*"; }
