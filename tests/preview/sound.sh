#!/usr/bin/env bash
# The preview's sounds as files (--wav), measured with sox for every machine:
# 16-bit mono at 44100 Hz, each effect as long as its played frames / 50 seconds,
# a held tone of period P at the fundamental clock / (16 P) within 1 %, and
# volume 0 silent; effects with nothing to play get no file and one message; an
# effect whose sound would pass a WAV file's 4 GiB is refused with status 1.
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
    silent=()
    for i in "${!played[@]}"; do
      wav=$dir/EFECTO$i.wav
      if [ "${played[i]}" = 0 ]; then
        [ ! -e "$wav" ] || fail "$name: $wav for an effect with nothing to play"
        silent+=("EFECTO$i")
        continue
      fi
      [ -f "$wav" ] || fail "$name: no $wav"
      [ "$(soxi -t "$wav")" = wav ] || fail "$wav: not a WAV file for sox"
      [ "$(soxi -r "$wav")" = 44100 ] || fail "$wav: rate $(soxi -r "$wav")"
      [ "$(soxi -c "$wav")" = 1 ] || fail "$wav: $(soxi -c "$wav") channels"
      [ "$(soxi -b "$wav")" = 16 ] || fail "$wav: $(soxi -b "$wav") bits"
      # 882 samples a frame: exactly played / 50 seconds.
      [ "$(soxi -s "$wav")" = $((played[i] * 882)) ] ||
        fail "$wav: $(soxi -s "$wav") samples for ${played[i]} frames"
    done
    if [ "${#silent[@]}" -gt 0 ]; then
      [ "$(grep -c "nothing to play" "$dir/cli.log")" = 1 ] &&
        grep -q "no sound file for ${#silent[@]} effect.* with nothing to play (${silent[0]}" "$dir/cli.log" ||
        fail "$name: not one message for the effects with nothing to play: $(cat "$dir/cli.log")"
    fi
    # sox's rough frequency holds for a sine: take the square wave's fundamental
    # alone, through a steep low-pass halfway to its third harmonic.
    cut=$(awk -v c="$clock" -v p="$tone_period" 'BEGIN { printf "%d", 1.5 * c / (16 * p) }')
    stat=$(sox "$dir/EFECTO$tone_effect.wav" -n sinc "-$cut" stat 2>&1)
    rough=$(awk '/Rough +frequency/ {print $3}' <<<"$stat")
    awk -v f="$rough" -v c="$clock" -v p="$tone_period" \
      'BEGIN { want = c / (16 * p); exit !(f > want * 0.99 && f < want * 1.01) }' ||
      fail "$name$noise: tone period $tone_period at $rough Hz, not $clock / (16 x $tone_period)"
    peak=$(sox "$dir/EFECTO$silent_effect.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
    awk -v a="$peak" 'BEGIN { exit !(a == 0) }' || fail "$name$noise: volume 0 peaks at $peak"
    echo "$name$noise: ${#played[@]} sounds; period $tone_period at $rough Hz; volume 0 silent"
  done
done

# One frame more than 4 GiB of samples holds (2,434,788 frames of 882 two-byte
# samples): refused before anything is rendered, with status 1 and no file.
"$python" - "$tmp/long.fx" <<'PY'
import base64, sys
frames = (0xFFFFFFFF - 36) // 2 // 882 + 1
with open(sys.argv[1], "w") as out:
    out.write('<?xml version="1.0"?>\n<FxFile><Fx><Name>Largo</Name><Volumes>')
    out.write(base64.b64encode(bytes([15]) * frames).decode())
    out.write("</Volumes><Frequencies>")
    out.write("<int>300</int>" * frames)
    out.write("</Frequencies></Fx></FxFile>\n")
PY
mkdir "$tmp/long"
status=0
"$cli" --no-noise --wav "$tmp/long" "$tmp/long.fx" 2>"$tmp/long.log" || status=$?
[ "$status" = 1 ] || fail "a sound past 4 GiB: status $status ($(cat "$tmp/long.log"))"
grep -q "error: the sound of EFECTO0 would pass the 4 GiB a WAV file holds" "$tmp/long.log" ||
  fail "a sound past 4 GiB: $(cat "$tmp/long.log")"
[ -z "$(ls -A "$tmp/long")" ] || fail "a sound past 4 GiB: files written: $(ls "$tmp/long")"
echo "a sound past 4 GiB is refused: $(cat "$tmp/long.log")"
