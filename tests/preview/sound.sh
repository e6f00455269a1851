#!/usr/bin/env bash
# The preview's sounds as files (--wav), measured with sox for every machine:
# 16-bit mono at 44100 Hz, each effect as long as its played frames / 50 seconds,
# a held tone of period P at the fundamental clock / (16 P) within 1 %, and
# volume 0 silent.
# The sounds come from the real fx2asm-cli --wav.
# Usage: sound.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE: the source tree)
set -euo pipefail
cli=$1
src=${FX_SOURCE:?}
fixture=$src/tests/fixtures/preview/varied.fx
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" preview-sound
need_tools sox soxi

# Played frames per effect: the frames before the first tone whose low byte is 255.
mapfile -t played < <("$python" - "$fixture" <<'PY'
import sys, xml.etree.ElementTree as ET
for effect in ET.parse(sys.argv[1]).getroot():
    tones = [int(i.text) for i in effect.iter("int")]
    print(next((n for n, t in enumerate(tones) if t % 256 == 255), len(tones)))
PY
)
[ "${#played[@]}" -gt 0 ] || fail "no effects in $fixture"

# The fixture's held tone of period 254 (EFECTO6) and its silent effect (EFECTO7).
tone_effect=6 tone_period=254 silent_effect=7

for machine in msx:1789772.5 spectrum:1773400 cpc:1000000; do
  name=${machine%%:*} clock=${machine#*:}
  for noise in --no-noise ""; do
    dir=$tmp/$name$noise
    mkdir "$dir"
    # shellcheck disable=SC2086
    "$cli" --preview "$dir/page.html" --machine "$name" $noise --wav "$dir" "$fixture" \
      2>"$dir/cli.log" || fail "$name: fx2asm-cli --preview --wav failed: $(cat "$dir/cli.log")"
    for i in "${!played[@]}"; do
      wav=$dir/EFECTO$i.wav
      [ -f "$wav" ] || fail "$name: no $wav"
      [ "$(soxi -t "$wav")" = wav ] || fail "$wav: not a WAV file for sox"
      [ "$(soxi -r "$wav")" = 44100 ] || fail "$wav: rate $(soxi -r "$wav")"
      [ "$(soxi -c "$wav")" = 1 ] || fail "$wav: $(soxi -c "$wav") channels"
      [ "$(soxi -b "$wav")" = 16 ] || fail "$wav: $(soxi -b "$wav") bits"
      # 882 samples a frame: exactly played / 50 seconds.
      [ "$(soxi -s "$wav")" = $((played[i] * 882)) ] ||
        fail "$wav: $(soxi -s "$wav") samples for ${played[i]} frames"
    done
    # sox's rough frequency holds for a sine: take the square wave's fundamental
    # alone, through a steep low-pass halfway to its third harmonic.
    cut=$(awk -v c="$clock" -v p="$tone_period" 'BEGIN { printf "%d", 1.5 * c / (16 * p) }')
    stat=$(sox "$dir/EFECTO$tone_effect.wav" -n sinc "-$cut" stat 2>&1)
    rough=$(awk '/Rough +frequency/ {print $3}' <<<"$stat")
    awk -v f="$rough" -v c="$clock" -v p="$tone_period" \
      'BEGIN { want = c / (16 * p); exit !(f > want * 0.99 && f < want * 1.01) }' ||
      fail "$name$noise: tone period $tone_period at $rough Hz, not $clock / (16 x $tone_period)"
    silent=$(sox "$dir/EFECTO$silent_effect.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
    awk -v a="$silent" 'BEGIN { exit !(a == 0) }' || fail "$name$noise: volume 0 peaks at $silent"
    echo "$name$noise: ${#played[@]} sounds; period $tone_period at $rough Hz; volume 0 silent"
  done
done
