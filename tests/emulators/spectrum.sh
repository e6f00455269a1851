#!/usr/bin/env bash
# The player routine inside Fuse as a Spectrum 128, run with no window, no sound and
# at full host speed. Debian has no 128K ROM, so the test makes its own (two 16K
# images: its boot and test program with the IM 2 handler of the README, the routine
# fx2asm-cli --player-only writes, in ROM with --player-ram or copied to RAM, and the
# data fx2asm-cli converts from every effects file of the tests, copied to RAM): the
# effects start one after another, or one a frame with priorities on three channels.
# Fuse's debugger logs every write to the sound chip's data port (register and value),
# every start, the channel it took and every return from the frame call; frames.py
# compares the registers so written with the converted frames: the channel chosen,
# tone, volume, noise period and mixer bits of every channel that plays, the mixer bits
# given back and silence at the end mark, every other register and bit unchanged. With
# and without noise, and the register-buffer form.
# Usage: spectrum.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE: the source tree)
set -euo pipefail
cli=$1
src=${FX_SOURCE:?}

# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" emulator-spectrum
# shellcheck source=lib/machine.sh
source "$src/tests/emulators/lib/machine.sh"
need_package_tool fuse-sdl fuse-emulator-sdl
need_package_tool pasmo pasmo

# The value an OUT (C),r just wrote, found from its opcode (PC is past it); an
# instruction not in the list adds 0x10000, which frames.py refuses.
op='[z80:pc-1]'
value="($op==0x79)*z80:a+($op==0x59)*z80:e+($op==0x51)*z80:d+($op==0x69)*z80:l"
value+="+($op==0x61)*z80:h+($op==0x41)*z80:b+($op==0x49)*z80:c"
known="($op==0x79)+($op==0x59)+($op==0x51)+($op==0x69)+($op==0x61)+($op==0x41)+($op==0x49)+($op==0x71)"
known="(([z80:pc-2]==0xED)*($known)==0)*0x10000"

# run NAME NOISE CHANNELS FORM MODE: builds the two ROM images and plays them. FORM:
# ram (the routine copied to RAM with the effects), rom (run from ROM 0, its variables
# placed with --player-ram) or buffer (as rom, on a register image at 6000h, copied to
# RAM as zeros, that the handler sends to the chip after the frame call:
# --player-buffer); MODE: turns (each effect once the last has ended, the plain
# start) or overlap (one start a frame, with priorities).
run() {
  local dir=$tmp/$1 noise=$2 channels=$3 form=$4 mode=$5
  local options=() start=EFECTO_START priority=0 started=0x300000
  [ "$form" = rom ] && options=(--player-ram 0x5D00)
  [ "$form" = buffer ] && options=(--player-ram 0x5D00 --player-buffer 0x6000)
  [ "$mode" = overlap ] && start=EFECTO_START_PRIORITY priority=1 started='0x310000+z80:a'
  build_data "$dir" "$noise" spectrum "$channels" "${options[@]}"
  cp "$src/tests/emulators/spectrum_ram.asm" "$src/tests/emulators/spectrum_rom.asm" \
    "$src/tests/emulators/starts.asm" "$dir"
  echo "Overlap: equ $priority" >"$dir/mode.inc"
  "$python" "$frames" example "$src/README.md" "ZX Spectrum 128, an IM 2 handler" "$dir/im2.asm" ||
    fail "the README's Spectrum example"
  [ "$form" = buffer ] && sed -i 's/^FrameDone:/\tcall EFECTO_SEND\nFrameDone:/' "$dir/im2.asm"
  local place='	include "player.asm"'
  if [ "$form" = rom ]; then
    echo "$place" >"$dir/rom_place.asm"
    : >"$dir/ram_place.asm"
  elif [ "$form" = buffer ]; then
    echo "$place" >"$dir/rom_place.asm"
    printf '\tds 14\n' >"$dir/ram_place.asm"  # the register image, first at RamStart
  else
    echo "$place" >"$dir/ram_place.asm"
    : >"$dir/rom_place.asm"
  fi
  assemble "$dir" spectrum_ram.asm ram.bin ram.sym
  # RAM's image: as much as fits after the code in ROM 0 (0800h-3FFFh), the rest in ROM 1.
  local size first
  size=$(stat -c %s "$dir/ram.bin")
  first=$((size < 0x3800 ? size : 0x3800))
  [ $((size - first)) -le 16384 ] || fail "$1: $size bytes of RAM image do not fit the two ROMs"
  head -c "$first" "$dir/ram.bin" >"$dir/part0.bin"
  tail -c +"$((first + 1))" "$dir/ram.bin" >"$dir/rom1.bin"
  truncate -s 16384 "$dir/rom1.bin"
  printf 'Part0Length: equ %d\nPart1Length: equ %d\n' "$first" "$((size - first))" >"$dir/parts.inc"
  assemble "$dir" spectrum_rom.asm rom0.bin rom.sym
  local commands
  commands=$'breakpoint port write 0xbffd\ncommands 1\n'"print 0x100000+ay:current*256+$value+$known"
  commands+=$'\ncontinue\nend\n'"breakpoint $(symbol "$dir/rom.sym" FrameDone)"
  commands+=$'\ncommands 2\nprint 0x200000\ncontinue\nend\n'"breakpoint $(symbol "$dir/rom.sym" "$start")"
  commands+=$'\ncommands 3\n'"print $started"$'\ncontinue\nend\n'
  commands+="breakpoint $(symbol "$dir/rom.sym" StartDone)"
  commands+=$'\ncommands 4\nprint 0x400000+z80:a\ncontinue\nend\n'"breakpoint $(symbol "$dir/rom.sym" Done)"
  commands+=$'\ncommands 5\nexit 0\nend\n'
  # Far more frames than the effects last: then Fuse ends with status 3.
  commands+=$'breakpoint time 100 if spectrum:frames>12000\ncommands 6\nexit 3\nend'
  mkdir -p "$dir/home"
  # Fuse keeps its settings under HOME; SDL's dummy drivers need no display.
  (cd "$dir" && HOME=$dir/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -k 10 "$emulator_limit" fuse-sdl --machine 128 --rom-128-0 rom0.bin --rom-128-1 rom1.bin \
    --no-sound --speed 100000 --no-autosave-settings --no-confirm-actions \
    --debugger-command "$commands" >chip.log 2>fuse.log) || {
    local rc=$? why
    why=$(limit_passed $rc)
    [ "$rc" = 3 ] && why=" (12000 frames and not done)"
    fail "$1: fuse-sdl ended with status $rc$why: $(tail -n 20 "$dir/fuse.log")"
  }
  local what="$noise, channels $channels, routine in $form, $mode"
  "$python" "$frames" check "$dir" "$dir/chip.log" "$channels" >"$dir/check.log" 2>&1 ||
    fail "$1 ($what): $(cat "$dir/check.log")"
  echo "$1 ($what): $(cat "$dir/check.log")"
}

# Both runs at once: Fuse takes a core each.
pids=()
run noise --noise abc rom overlap & pids+=($!)
run quiet --no-noise c ram turns & pids+=($!)
run buffer --noise abc buffer overlap & pids+=($!)
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ "$status" = 0 ] || fail "Fuse: a run failed (above)"
echo "PASS"
