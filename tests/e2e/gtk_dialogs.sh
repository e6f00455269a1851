#!/usr/bin/env bash
# The real program with its GTK dialogs on a private Xvfb display, driven with
# xdotool: the example converted with Yes, with No and with the question box
# closed by Escape, and a cancelled open dialog.
# Usage: gtk_dialogs.sh PATH-TO-FX2ASM   (FX_SOURCE names the source tree)
set -uo pipefail
exe=${1:?usage: gtk_dialogs.sh PATH-TO-FX2ASM}
src=${FX_SOURCE:?FX_SOURCE must name the source tree}
# shellcheck source=lib/common.sh
source "$src/tests/e2e/lib/common.sh" gtk
need_tools Xvfb xdotool timeout
fail_logs+=("$tmp/program.err")
start_display 1600x1200x24

mkdir -p "$tmp/home" "$tmp/runtime" "$tmp/work"
chmod 700 "$tmp/runtime"
export HOME=$tmp/home XDG_RUNTIME_DIR=$tmp/runtime GDK_BACKEND=x11 LC_ALL=C.UTF-8
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
work=$tmp/work
cp "$src/examples/demo.fx" "$work/demo.fx" || fail "examples/demo.fx is missing"

open_title='Selecciona un archivo con Fx de BroltTracker'
save_title='Selecciona el archivo asm de destino'
question_title='Volcado de ruidos'

# Starts the program in the work folder, bounded so that a dialog nobody
# answers ends it.
start_program() {
  (cd "$work" && exec timeout 120 "$exe") >"$tmp/program.out" 2>"$tmp/program.err" &
  program_pid=$!
}

# Waits at most 60 s (a loaded machine can take GTK that long) for the visible window
# titled exactly $1 and gives it the keyboard (there is no window manager to do that).
focus_window() {
  local id
  id=$(wait_for_window "$1" 60)
  [ -n "$id" ] || fail "no window titled '$1' within 60 s"
  timeout 10 xdotool windowfocus --sync "$id" || fail "could not focus '$1'"
  sleep 0.3
}

# Types $1 into the focused field and confirms it; the pause lets the
# completion of the location field settle, which would eat an early Return.
type_and_confirm() {
  timeout 60 xdotool type --delay 50 "$1" || fail "xdotool type $1"
  sleep 0.3
  keys Return
}

# One conversion: $1 the save dialog's answer ("" keeps the proposed name,
# anything else is typed over it), $2 the keys for the question, $3 the file
# that must be written, $4 the listing it must hold.
convert() {
  local answer=$1 question_keys=$2 written=$3 expected=$4
  where="save '${answer:-<proposed name>}', question '$question_keys'"
  echo "== $where"
  start_program
  focus_window "$open_title"
  keys ctrl+l
  type_and_confirm "$work/demo.fx"
  focus_window "$save_title"
  if [ -z "$answer" ]; then
    keys Return
  else
    keys ctrl+a
    type_and_confirm "$answer"
  fi
  focus_window "$question_title"
  keys "$question_keys"
  focus_window 'Hecho!'
  keys Return
  expect_exit 0
  [ -f "$written" ] || fail "$written was not written"
  cmp "$written" "$expected" || fail "$written differs from $expected"
}

# Yes by the default button, into the proposed name in the current folder.
convert "" Return "$work/efectos.asm" "$src/examples/demo-si.asm"
# No by its mnemonic, over the existing file: no overwrite question comes.
convert "" alt+n "$work/efectos.asm" "$src/examples/demo-no.asm"
# A box closed without an answer is No; a typed name gets no extension added.
convert "$work/sin_extension" Escape "$work/sin_extension" "$src/examples/demo-no.asm"
[ ! -e "$work/sin_extension.asm" ] || fail "an extension was added to the typed name"

where="cancel in the open dialog"
echo "== $where"
rm -f "$work"/*.asm "$work/sin_extension"
start_program
focus_window "$open_title"
keys Escape
focus_window 'Error!'
if timeout 10 xdotool search --onlyvisible --name "^$save_title\$" >/dev/null 2>&1; then
  fail "the save dialog appeared after a cancelled open dialog"
fi
keys Return
expect_exit 0
leftover=$(cd "$work" && ls -A | grep -vx demo.fx)
[ -z "$leftover" ] || fail "files appeared after a cancelled open dialog: $leftover"

echo "PASS"
