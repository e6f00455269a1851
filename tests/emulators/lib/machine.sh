# shellcheck shell=bash
# Shared by the machine tests: the effects files every test plays and the build of
# their data. Source it after tests/e2e/lib/common.sh; it needs cli and src.

python=/usr/bin/python3
[ -x "$python" ] || python=python3
frames=$src/tests/emulators/frames.py

# Wall-clock seconds an emulator run may take (it takes a few), and the words for a
# status that says the limit ended it.
emulator_limit=120
limit_passed() {  # limit_passed STATUS
  case $1 in
    124|137) echo " (still running after $emulator_limit s, so ended by its time limit)" ;;
  esac
}

# Skips unless TOOL is installed, naming the Debian package that brings it.
need_package_tool() {  # need_package_tool TOOL PACKAGE
  command -v "$1" >/dev/null || skip "$1 is not installed (Debian package $2)"
}

# The effects files played: the example, the player's edge cases and the generated ones
# (written once, before the runs start).
"$python" "$src/tests/cli/make_effects.py" "$tmp/generated" >/dev/null || fail "make_effects.py failed"
effect_files() {
  echo "$src/examples/demo.fx" "$src/tests/fixtures/player"/*.fx "$tmp/generated"/*.fx
}

# Makes folder DIR with the data (effects.asm, effects.json) of every effects file and
# the player routine (player.asm) for MACHINE and CHANNEL, with NOISE (--noise or
# --no-noise); OPTIONS go to the routine's fx2asm-cli.
build_data() {  # build_data DIR NOISE MACHINE CHANNEL OPTIONS...
  local dir=$1 noise=$2 machine=$3 channel=$4
  shift 4
  mkdir -p "$dir"
  # shellcheck disable=SC2046
  "$python" "$frames" build "$cli" "$dir" "$noise" $(effect_files) >"$dir/build.log" 2>&1 ||
    fail "$dir: the data: $(cat "$dir/build.log")"
  "$cli" --player-only --machine "$machine" --channel "$channel" "$noise" --eol lf \
    -o "$dir/player.asm" "$@" 2>"$dir/cli.log" ||
    fail "$dir: fx2asm-cli --player-only: $(cat "$dir/cli.log")"
}

# Assembles SOURCE in DIR with Pasmo into OBJECT and its symbols.
assemble() {  # assemble DIR SOURCE OBJECT SYMBOLS
  (cd "$1" && pasmo "$2" "$3" "$4" >pasmo.log 2>&1) ||
    fail "$1: pasmo $2: $(cat "$1/pasmo.log")"
}

# The address of LABEL in the symbols file FILE, as 0x....
symbol() {  # symbol FILE LABEL
  local value
  value=$(awk -v label="$2" '$1 == label { print $3 }' "$1")
  [ -n "$value" ] || fail "no label $2 in $1"
  printf '0x%04X\n' "$((16#${value%H}))"
}
