#!/usr/bin/env bash
# The player routine inside Fuse as a Spectrum 128, run with no window, no sound and
# at full host speed. Debian has no 128K ROM, so the test makes its own (two 16K
# images: its boot and test program, and the routine fx2asm-cli --player-only writes
# with the data fx2asm-cli converts from every effects file of the tests, copied into
# RAM): the README's IM 2 handler calls the routine, and the effects start one after
# another. Fuse's debugger logs every write to the sound chip's data port (register
# and value), every start and every return from the frame call, and frames.py
# compares the registers so written with the converted frames: tone, volume, noise
# period and mixer bits of the routine's channel, every other register and bit
# unchanged, silence at the end mark. With and without noise, each on another channel.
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

# run NAME NOISE CHANNEL: builds the two ROM images and plays them.
run() {
  local dir=$tmp/$1 noise=$2 channel=$3
  build_data "$dir" "$noise" spectrum "$channel"
  cp "$src/tests/emulators/spectrum_ram.asm" "$src/tests/emulators/spectrum_rom.asm" "$dir"
  assemble "$dir" spectrum_ram.asm ram.bin ram.sym
  # RAM's image: as much as fits after the code in ROM 0 (0300h-3FFFh), the rest in ROM 1.
  local size first
  size=$(stat -c %s "$dir/ram.bin")
  first=$((size < 0x3D00 ? size : 0x3D00))
  [ $((size - first)) -le 16384 ] || fail "$1: $size bytes of RAM image do not fit the two ROMs"
  head -c "$first" "$dir/ram.bin" >"$dir/part0.bin"
  tail -c +"$((first + 1))" "$dir/ram.bin" >"$dir/rom1.bin"
  truncate -s 16384 "$dir/rom1.bin"
  printf 'Part0Length: equ %d\nPart1Length: equ %d\n' "$first" "$((size - first))" >"$dir/parts.inc"
  assemble "$dir" spectrum_rom.asm rom0.bin rom.sym
  local commands
  commands=$'breakpoint port write 0xbffd\ncommands 1\n'"print 0x100000+ay:current*256+$value+$known"
  commands+=$'\ncontinue\nend\n'"breakpoint $(symbol "$dir/rom.sym" FrameDone)"
  commands+=$'\ncommands 2\nprint 0x200000\ncontinue\nend\n'"breakpoint $(symbol "$dir/ram.sym" EFECTO_START)"
  commands+=$'\ncommands 3\nprint 0x300000\ncontinue\nend\n'"breakpoint $(symbol "$dir/rom.sym" Done)"
  commands+=$'\ncommands 4\nexit 0\nend'
  mkdir -p "$dir/home"
  # Fuse keeps its settings under HOME; SDL's dummy drivers need no display.
  (cd "$dir" && HOME=$dir/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 120 fuse-sdl --machine 128 --rom-128-0 rom0.bin --rom-128-1 rom1.bin \
    --no-sound --speed 100000 --no-autosave-settings --no-confirm-actions \
    --debugger-command "$commands" >chip.log 2>fuse.log) ||
    fail "$1: fuse-sdl ended with status $?: $(tail -n 20 "$dir/fuse.log")"
  "$python" "$frames" check "$dir" "$dir/chip.log" "$channel" >"$dir/check.log" 2>&1 ||
    fail "$1 ($noise, channel $channel): $(cat "$dir/check.log")"
  echo "$1 ($noise, channel $channel): $(cat "$dir/check.log")"
}

# Both runs at once: Fuse takes a core each.
pids=()
run noise --noise c & pids+=($!)
run quiet --no-noise b & pids+=($!)
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
[ "$status" = 0 ] || fail "Fuse: a run failed (above)"
echo "PASS"
