#!/usr/bin/env bash
# The player routine inside openMSX on the free C-BIOS machines, run headless and
# unthrottled: a 32K cartridge (the test's own boot and test program, the routine
# fx2asm-cli --player-only writes, run from the cartridge with --player-ram or copied
# to RAM, and the data fx2asm-cli converts from every effects file of the tests) hooks
# H.TIMI keeping the previous hook and starts the effects: one after another, or one a
# frame with priorities on a set of channels. openMSX's Tcl reads the PSG's registers
# back at every start and after every frame call, and the channel every start took;
# frames.py compares them with the converted frames: the channel chosen, tone, volume,
# noise period and mixer bits of every channel that plays, the mixer bits given back
# and silence at the end mark, every other register and bit unchanged; and that the
# frame calls came at the machine's rate. On a 50 Hz MSX1, a 60 Hz MSX1 and a 50 Hz
# MSX2, with and without noise, and the register-buffer form at 50 and 60 Hz.
# Usage: msx.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE: the source tree)
set -euo pipefail
cli=$1
src=${FX_SOURCE:?}

# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" emulator-msx
# shellcheck source=lib/machine.sh
source "$src/tests/emulators/lib/machine.sh"
need_package_tool openmsx openmsx
need_package_tool pasmo pasmo
if [ ! -f /usr/share/openmsx/machines/C-BIOS_MSX1.xml ] || [ ! -f /usr/share/cbios/cbios_main_msx1.rom ]; then
  skip "the C-BIOS machines are not installed (Debian package cbios)"
fi

# run NAME OPENMSX-MACHINE HZ NOISE CHANNELS FORM MODE: builds the cartridge and plays
# it. FORM: ram (the routine copied to RAM), rom (run from the cartridge, its
# variables placed with --player-ram) or buffer (as rom, on a register image in RAM that
# the hook sends to the chip after the frame call: --player-buffer); MODE: turns (each effect once the last has
# ended, the plain start) or overlap (one start a frame, with priorities).
run() {
  local dir=$tmp/$1 machine=$2 hz=$3 noise=$4 channels=$5 form=$6 mode=$7
  local options=() start=EFECTO_START priority=0
  [ "$form" = rom ] && options=(--player-ram 0xE100)
  [ "$form" = buffer ] && options=(--player-ram 0xE100 --player-buffer 0xE200)
  [ "$mode" = overlap ] && start=EFECTO_START_PRIORITY priority=1
  build_data "$dir" "$noise" msx "$channels" "${options[@]}"
  cp "$src/tests/emulators/msx_rom.asm" "$src/tests/emulators/starts.asm" "$dir"
  cp "$src/tests/emulators/msx_in_$form.asm" "$dir/place.asm"
  echo "Overlap: equ $priority" >"$dir/mode.inc"
  "$python" "$frames" example "$src/README.md" "MSX, from the timer hook H.TIMI" "$dir/hook.asm" ||
    fail "the README's MSX example"
  [ "$form" = buffer ] && sed -i 's/^FrameDone:/\tcall EFECTO_SEND\nFrameDone:/' "$dir/hook.asm"
  if [ "$form" = ram ]; then
    cp "$src/tests/emulators/msx_ram.asm" "$dir"
    assemble "$dir" msx_ram.asm ram.bin ram.sym
  fi
  assemble "$dir" msx_rom.asm rom.bin rom.sym
  mkdir -p "$dir/home"
  # openMSX keeps its settings under HOME; no window and no sound device.
  (cd "$dir" && HOME=$dir/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    FX_LOG=$dir/chip.log FX_LIMIT=600 FX_START=$(symbol rom.sym $start) FX_PRIORITY=$priority \
    FX_STARTED=$(symbol rom.sym StartDone) FX_FRAME_DONE=$(symbol rom.sym FrameDone) \
    FX_DONE=$(symbol rom.sym Done) \
    timeout -k 10 "$emulator_limit" openmsx -machine "$machine" -carta rom.bin -romtype Normal \
    -script "$src/tests/emulators/msx.tcl" >openmsx.log 2>&1) ||
    { local rc=$?; fail "$1: openmsx ended with status $rc$(limit_passed $rc): $(tail -n 20 "$dir/openmsx.log")"; }
  local what="$machine, $noise, channels $channels, routine in $form, $mode"
  "$python" "$frames" check "$dir" "$dir/chip.log" "$channels" "$hz" >"$dir/check.log" 2>&1 ||
    fail "$1 ($what): $(cat "$dir/check.log")"
  echo "$1 ($what): $(cat "$dir/check.log")"
}

# The six runs at once: each is one emulator process, mostly waiting on its own boot.
pids=()
run msx1-eu C-BIOS_MSX1 50 --noise c rom turns & pids+=($!)
run msx1-eu-ram C-BIOS_MSX1 50 --no-noise a ram turns & pids+=($!)
run msx1-jp C-BIOS_MSX1_JP 60 --noise abc rom overlap & pids+=($!)
run msx1-jp-quiet C-BIOS_MSX1_JP 60 --no-noise c rom overlap & pids+=($!)
run msx2-eu-ram C-BIOS_MSX2 50 --noise bc ram overlap & pids+=($!)
run msx2-eu-quiet C-BIOS_MSX2 50 --no-noise abc rom turns & pids+=($!)
run msx1-eu-buffer C-BIOS_MSX1 50 --noise abc buffer overlap & pids+=($!)
run msx1-jp-buffer C-BIOS_MSX1_JP 60 --noise c buffer turns & pids+=($!)
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ "$status" = 0 ] || fail "openMSX: a run failed (above)"
echo "PASS"
