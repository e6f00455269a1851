# Shared by the tests of fx2asm.exe under Wine on a private Xvfb display: the 32-bit
# prefix with the relay log, the work folder as drive W:, and the helpers that find,
# focus and answer the program's dialogs with xdotool. Source it after common.sh, with
# exe naming the .exe and src the source tree:
#   source "$src/tests/e2e/lib/wine_gui.sh"
# It defines work (the work folder), started, step, winpath, logpath, start_program
# (output in $tmp/run.out, relay log in $tmp/run.trace), calls, expect_calls,
# find_window, focus, type_name, wait_gone, is_shown, unnamed_windows and session.

need_tools wine wineboot wineserver Xvfb xdotool python3 timeout
# Debian's wine runs 32-bit programs only with wine32:i386 installed.
if [ -e /usr/lib/wine/wine64 ] && [ ! -x /usr/lib/wine/wine ]; then
  skip "the Windows program's tests under Wine: 32-bit Wine is not installed (package wine32:i386)"
fi
fail_logs+=("$tmp/wineboot.log" "$tmp/run.out")
cleanup_more() { [ -d "$tmp/prefix" ] && timeout 30 wineserver -k 2>/dev/null; }
report_more() {
  if [ -n "${DISPLAY:-}" ]; then
    echo "--- windows on the display"
    timeout 10 xdotool search --onlyvisible --name '' 2>/dev/null | while read -r id; do
      echo "$id '$(timeout 10 xdotool getwindowname "$id" 2>/dev/null)' $(timeout 10 xdotool getwindowgeometry "$id" |
                                                                          tr -s '\n ' ' ')"
    done
    command -v import >/dev/null && timeout 20 import -window root "$tmp/failure.png" 2>/dev/null &&
      echo "(a screenshot of the display, failure.png, is kept with the scratch folder)"
  fi
  if [ -s "$tmp/run.trace" ]; then
    echo "--- system calls of the last run"
    calls
  fi
}

[ -f "$exe" ] || fail "FX_WINDOWS_EXE names no file: $exe"
started=$SECONDS

start_display 1280x1024x24

# One 32-bit prefix for every scenario. No Mono or Gecko installer prompts, no
# menu entries; HOME is ours so the prefix links no real user folders.
mkdir -p "$tmp/home" "$tmp/work"
export HOME=$tmp/home WINEPREFIX=$tmp/prefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY
step() {
  where=$*
  echo "== $* (at $((SECONDS - started)) s)"
}
step "making the Wine prefix"
timeout 300 wineboot --init >"$tmp/wineboot.log" 2>&1 || fail "wineboot --init failed"
timeout 300 wineserver -w || fail "the prefix did not settle within 300 s"
# The relay log lists these calls with their arguments (strings shown as text).
relayed='KERNEL32.HeapCreate;KERNEL32.HeapDestroy;KERNEL32.ExitProcess;KERNEL32.CreateFileA'
relayed+=';KERNEL32.GetFileSize;KERNEL32.ReadFile;KERNEL32.WriteFile;KERNEL32.CloseHandle'
relayed+=';user32.MessageBoxA;comdlg32.GetOpenFileNameA;comdlg32.GetSaveFileNameA'
relayed+=';comctl32.InitCommonControlsEx;ole32.CoInitialize'
timeout 120 wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$relayed" /f \
  >>"$tmp/wineboot.log" 2>&1 || fail "could not set up the relay log"
# There is no window manager: Wine would wait up to 2 s for each managed window
# to be withdrawn when it closes; unmanaged windows close at once.
timeout 120 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
  >>"$tmp/wineboot.log" 2>&1 || fail "could not set up unmanaged windows"
# A persistent server keeps the later starts quick; cleanup stops it.
wineserver -p 600
echo "   ready after $((SECONDS - started)) s"

# The work folder is drive W: as well, which keeps the typed paths short; other
# paths go through Z:, Wine's view of the whole Unix tree.
work=$tmp/work
ln -s "$work" "$WINEPREFIX/dosdevices/w:" || fail "could not map drive W:"
winpath() {
  local p=$1 drive=Z:
  if [ "${p#"$work"/}" != "$p" ]; then
    p=/${p#"$work"/}
    drive=W:
  fi
  printf '%s%s' "$drive" "${p//\//\\}"
}
# A Windows path as the relay log quotes it: backslashes doubled.
logpath() {
  local p
  p=$(winpath "$1")
  printf '%s' "${p//\\/\\\\}"
}

open_title='Selecciona un archivo con Fx de BroltTracker'
save_title='Selecciona el archivo asm de destino'
question_title='Volcado de ruidos'

helpers=$src/tests/e2e/wine
# The program's own system calls in the last run, one a line (see relay_calls.py).
calls() { python3 "$helpers/relay_calls.py" "$tmp/run.trace"; }

# Fails unless the last run's calls are exactly the lines on standard input.
expect_calls() {
  calls >"$tmp/calls.got"
  cat >"$tmp/calls.want"
  diff -u "$tmp/calls.want" "$tmp/calls.got" >&2 || fail "unexpected system calls"
}

# Starts the program in the work folder with the relay log on; bounded so that
# a dialog nobody answers ends it.
start_program() {
  (cd "$work" && WINEDEBUG=-all,+relay,trace+commdlg exec timeout "${program_timeout:-120}" wine "$exe") \
    >"$tmp/run.out" 2>"$tmp/run.trace" &
  program_pid=$!
}

# The visible window titled exactly $1 (there are also "Default IME" windows),
# waited for at most 60 s (a loaded machine can take Wine, relay logging on, that long to
# start a program); sets $window.
find_window() {
  window=$(wait_for_window "$1" 60)
  [ -n "$window" ] || fail "no window titled '$1' within 60 s"
}

# There is no window manager: give the window the keyboard, then send keys to
# whatever has the focus (sent to a window, shifted characters such as ":" are lost).
focus() {
  timeout 10 xdotool windowfocus --sync "$1" || fail "could not focus window $1"
  sleep 0.3
}

# Replaces the file name field's text with $1 and confirms it.
type_name() {
  keys ctrl+a
  timeout 60 xdotool type --delay 50 "$1" || fail "xdotool type $1"
  sleep 0.2
  keys Return
}

# Waits at most $2 s (default 20) for window $1 to be gone; fails after that
# unless $3 is "try", which returns 1 instead.
wait_gone() {
  local deadline=$((SECONDS + ${2:-20}))
  while :; do
    timeout 10 xdotool search --onlyvisible --name '' 2>/dev/null | grep -qx "$1" || return 0
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.2
  done
  [ "${3:-}" = try ] && return 1
  fail "window $1 is still there after ${2:-20} s"
}

# The visible windows without a name (the root window among them), one a line.
unnamed_windows() {
  timeout 10 xdotool search --onlyvisible --name '' 2>/dev/null | while read -r id; do
    [ -z "$(timeout 10 xdotool getwindowname "$id" 2>/dev/null)" ] && echo "$id"
  done | sort
}

is_shown() { timeout 10 xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# Answers the open dialog with $1 (a Unix path) and waits for the dialog that
# follows; sets $next to "save" or "open" (the open dialog came back).
choose_input() {
  find_window "$open_title"
  local dialog=$window
  focus "$dialog"
  type_name "$(winpath "$1")"
  wait_gone "$dialog"
  next=
  local deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if is_shown "$save_title"; then next=save; return; fi
    if is_shown "$open_title"; then next=open; return; fi
    sleep 0.2
  done
  fail "neither dialog followed the open dialog within 60 s"
}

# The rest of a conversion after the open dialog: destination $1 (Unix path),
# question keys $2, then the final box.
finish_conversion() {
  find_window "$save_title"
  focus "$window"
  type_name "$(winpath "$1")"
  finish_conversion_after_save "$2"
}

# The rest of a conversion after the save dialog: question keys $1, the final box.
finish_conversion_after_save() {
  find_window "$question_title"
  focus "$window"
  keys "$1"
  find_window 'Hecho!'
  focus "$window"
  keys Return
  expect_exit 0
}

# Runs the program with the answers that linux_session.py gives: the first open
# dialog gets $1, the first save dialog $2 (Unix paths), later ones are
# cancelled; the question gets the key $3; messages are confirmed. Prints the
# dialogs in the order they came, "--", then the message texts. Between two
# dialogs the program may work for session_wait seconds (60 unless set: a loaded
# machine can take Wine that long to start it). A run that ends before any dialog
# shows is run once more, saying so: on a loaded machine Wine now and then destroys
# a program's first windows as it makes them (the relay log shows each window
# destroyed right after WM_CREATE, the dialog call failing), which a second run
# does not repeat; a program that never shows its dialogs fails both.
session() {
  session_once "$@" >"$tmp/session.once"
  if [ "$seen_any" = 0 ]; then
    echo "   NOTE: the program ended before any dialog showed; running it once more" >&2
    session_once "$@" >"$tmp/session.once"
  fi
  cat "$tmp/session.once"
}
session_once() {
  local opens=0 saves=0 id title deadline last="its start"
  seen_any=0
  start_program
  while :; do
    id=
    deadline=$((SECONDS + ${session_wait:-60}))
    while [ "$SECONDS" -lt "$deadline" ]; do
      id=$(timeout 10 xdotool search --onlyvisible --name \
             "^($open_title|$save_title|$question_title|Error!|Hecho!)\$" 2>/dev/null | head -n1)
      [ -n "$id" ] && break
      kill -0 "$program_pid" 2>/dev/null || break
      sleep 0.2
    done
    [ -n "$id" ] || break
    title=$(timeout 10 xdotool getwindowname "$id")
    last="the window '$title'"
    seen_any=1
    focus "$id"
    case $title in
      "$open_title")
        echo open
        opens=$((opens + 1))
        if [ "$opens" = 1 ]; then type_name "$(winpath "$1")"; else keys Escape; fi ;;
      "$save_title")
        echo save
        saves=$((saves + 1))
        if [ "$saves" = 1 ]; then type_name "$(winpath "$2")"; else keys Escape; fi ;;
      "$question_title")
        echo question
        keys "$3" ;;
      *)
        echo "message $title"
        keys Return ;;
    esac
    wait_gone "$id"
  done
  kill -0 "$program_pid" 2>/dev/null &&
    fail "no dialog within ${session_wait:-60} s after $last, but the program still runs"
  expect_exit 0
  echo --
  python3 "$helpers/relay_calls.py" --messages "$tmp/run.trace"
}

