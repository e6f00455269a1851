#!/usr/bin/env bash
# The player routine inside openMSX on the free C-BIOS machines, run headless and
# unthrottled: a 32K cartridge (the test's own boot and test program, the routine
# fx2asm-cli --player-only writes, the data fx2asm-cli converts from every effects file
# of the tests) hooks H.TIMI keeping the previous hook and starts the effects one after
# another. openMSX's Tcl reads the PSG's registers back at every start and after every
# frame call, and frames.py compares them with the converted frames: tone, volume,
# noise period and mixer bits of the routine's channel, every other register and bit
# unchanged, silence at the end mark; and that the frame calls came at the machine's
# rate. On a 50 Hz MSX1, a 60 Hz MSX1 and a 50 Hz MSX2, with and without noise, each
# on another channel.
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
[ -f /usr/share/openmsx/machines/C-BIOS_MSX1.xml ] && [ -f /usr/share/cbios/cbios_main_msx1.rom ] ||
  skip "the C-BIOS machines are not installed (Debian package cbios)"

# run NAME OPENMSX-MACHINE HZ NOISE CHANNEL: builds the cartridge and plays it.
run() {
  local dir=$tmp/$1 machine=$2 hz=$3 noise=$4 channel=$5
  build_data "$dir" "$noise" msx "$channel"
  cp "$src/tests/emulators/msx_ram.asm" "$src/tests/emulators/msx_rom.asm" "$dir"
  assemble "$dir" msx_ram.asm ram.bin ram.sym
  assemble "$dir" msx_rom.asm rom.bin rom.sym
  mkdir -p "$dir/home"
  # openMSX keeps its settings under HOME; no window and no sound device.
  (cd "$dir" && HOME=$dir/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    FX_LOG=$dir/chip.log FX_LIMIT=600 FX_START=$(symbol ram.sym EFECTO_START) \
    FX_FRAME_DONE=$(symbol rom.sym FrameDone) FX_DONE=$(symbol rom.sym Done) \
    timeout 120 openmsx -machine "$machine" -carta rom.bin -romtype Normal \
    -script "$src/tests/emulators/msx.tcl" >openmsx.log 2>&1) ||
    fail "$1: openmsx ended with status $?: $(tail -n 20 "$dir/openmsx.log")"
  "$python" "$frames" check "$dir" "$dir/chip.log" "$channel" "$hz" >"$dir/check.log" 2>&1 ||
    fail "$1 ($machine, $noise, channel $channel): $(cat "$dir/check.log")"
  echo "$1 ($machine, $noise, channel $channel): $(cat "$dir/check.log")"
}

# The six runs at once: each is one emulator process, mostly waiting on its own boot.
pids=()
run msx1-eu C-BIOS_MSX1 50 --noise c & pids+=($!)
run msx1-eu-quiet C-BIOS_MSX1 50 --no-noise a & pids+=($!)
run msx1-jp C-BIOS_MSX1_JP 60 --noise b & pids+=($!)
run msx1-jp-quiet C-BIOS_MSX1_JP 60 --no-noise c & pids+=($!)
run msx2-eu C-BIOS_MSX2 50 --noise a & pids+=($!)
run msx2-eu-quiet C-BIOS_MSX2 50 --no-noise b & pids+=($!)
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ "$status" = 0 ] || fail "openMSX: a run failed (above)"
echo "PASS"
