#!/usr/bin/env python3
"""The effects a machine test plays, and the check of what the sound chip held.

  frames.py build CLI DIR NOISE FILE...
      converts every FILE with CLI (NOISE: --noise or --no-noise) into DIR/data_N.asm
      under the label prefix DN_ with the table TN, and writes DIR/effects.asm (the
      data and Tables: one DW table, DW count pair per file, then DW 0, 0) and
      DIR/effects.json (every effect's frames, read from the same conversion's binary
      form).
  frames.py check DIR LOG CHANNEL [HZ]
      reads the emulator's LOG and checks, effect after effect, the chip's registers
      after every frame call against the frames of DIR/effects.json; with HZ, that the
      frame calls came HZ times an emulated second.

LOG lines: "S r0 ... r13" when an effect is started and "F r0 ... r13" after a frame
call, with the registers as the chip holds them (read back from the chip) and
"@SECONDS", the emulated time; or the
numbers Fuse's debugger prints in hex: 0x10RRVV for a write of VV to register RR, from
which the registers are kept, 0x200000 after a frame call and 0x300000 at a start.
Fuse's other lines (its banner) are left out.
"""

import json
import os
import subprocess
import sys

TONE = {"a": (0, 1, 8), "b": (2, 3, 9), "c": (4, 5, 10)}  # tone low, tone high, volume
TONE_BIT = {"a": 0x01, "b": 0x02, "c": 0x04}
NOISE_BIT = {"a": 0x08, "b": 0x10, "c": 0x20}
NOISE_PERIOD = 6
MIXER = 7
REGISTERS = 14


def run(command):
    done = subprocess.run(command, capture_output=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)}: status {done.returncode}\n{done.stderr.decode(errors='replace')}")


def build(cli, folder, noise, files):
    width = 3 if noise == "--noise" else 2
    lines, tables, effects = [], [], []
    for number, path in enumerate(files):
        common = [cli, noise, "--keep-going", "--table", f"T{number}"]
        run(common + ["--label-prefix", f"D{number}_", "--eol", "lf",
                      "-o", os.path.join(folder, f"data_{number}.asm"), path])
        binary = os.path.join(folder, f"data_{number}.bin")
        run(common + ["--format", "bin", "--org", "0", "-o", binary, path])
        with open(binary, "rb") as f:
            data = f.read()
        count = (data[0] | data[1] << 8) // 2 if data else 0  # the table ends where the data starts
        for index in range(count):
            at = data[2 * index] | data[2 * index + 1] << 8
            frames = []
            while data[at] != 0xFF:  # the end mark, as the routine reads it
                frames.append(list(data[at:at + width]))
                at += width
            effects.append({"file": os.path.basename(path), "effect": index, "frames": frames})
        lines.append(f'\tinclude "data_{number}.asm"')
        tables.append(f"\tdw T{number}, {count}")
    with open(os.path.join(folder, "effects.asm"), "w") as f:
        f.write("\n".join(["Tables:"] + tables + ["\tdw 0, 0"] + lines) + "\n")
    with open(os.path.join(folder, "effects.json"), "w") as f:
        json.dump({"noise": width == 3, "effects": effects}, f)
    print(f"{len(effects)} effects, {sum(len(e['frames']) for e in effects)} frames")


def events(log, times):
    """(letter, registers) for every start and frame call; the frame calls' times go
    to TIMES."""
    kept = [0] * 16
    for line in log:
        parts = line.split()
        if not parts:
            continue
        if parts[0].startswith("0x"):
            number = int(parts[0], 16)
            if number == 0x200000:
                yield "F", kept[:REGISTERS]
            elif number == 0x300000:
                yield "S", kept[:REGISTERS]
            elif number >> 16 == 0x10:
                kept[number >> 8 & 15] = number & 0xFF
            else:
                sys.exit(f"a write to the chip from an instruction the log does not know: {line!r}")
        elif parts[0] in ("S", "F"):
            figures = [int(x) for x in parts[1:] if not x.startswith("@")]
            times.extend(float(x[1:]) for x in parts[1:] if x.startswith("@") and parts[0] == "F")
            yield parts[0], figures[:REGISTERS]
        elif parts[0] == "TIMEOUT":
            sys.exit("the emulator ran out of time before the last effect ended")


def expected_after(state, frame, channel, noise):
    """The registers after a frame call plays FRAME (None: the end mark)."""
    low, high, volume = TONE[channel]
    state = list(state)
    if frame is None:
        state[volume] = 0
        return state
    state[low] = frame[0]
    state[high] = frame[1] >> 4
    state[volume] = frame[1] & 15
    mixer = state[MIXER] & ~TONE_BIT[channel] | NOISE_BIT[channel]
    if noise and frame[2] & 31:
        state[NOISE_PERIOD] = frame[2] & 31
        mixer &= ~NOISE_BIT[channel]
    state[MIXER] = mixer
    return state


def check(folder, log_path, channel, hz=None):
    with open(os.path.join(folder, "effects.json")) as f:
        wanted = json.load(f)
    with open(log_path) as f:
        times = []
        seen = list(events(f, times))
    starts = [i for i, (letter, _) in enumerate(seen) if letter == "S"]
    effects = wanted["effects"]
    if len(starts) != len(effects):
        sys.exit(f"{len(starts)} effects started, {len(effects)} expected")
    frames = 0
    for number, (effect, at) in enumerate(zip(effects, starts)):
        end = starts[number + 1] if number + 1 < len(starts) else len(seen)
        calls = [regs for letter, regs in seen[at + 1:end] if letter == "F"]
        plays = effect["frames"] + [None]
        if len(calls) < len(plays):
            sys.exit(f"{effect['file']} effect {effect['effect']}: {len(calls)} frame calls "
                     f"before the next effect, {len(plays)} expected")
        state = seen[at][1]
        for frame_number, regs in enumerate(calls):
            frame = plays[frame_number] if frame_number < len(plays) else None
            if frame_number < len(plays):
                state = expected_after(state, frame, channel, wanted["noise"])
            if regs != state:  # after the end mark nothing changes until the next start
                sys.exit(f"{effect['file']} effect {effect['effect']} frame {frame_number} "
                         f"({frame}):\n  registers {regs}\n  expected  {state}")
        frames += len(plays)
    rate = ""
    if hz:
        if len(times) < 2:
            sys.exit("the log has no times of the frame calls")
        rate = (len(times) - 1) / (times[-1] - times[0])
        if abs(rate - float(hz)) > 0.01 * float(hz):
            sys.exit(f"{rate:.2f} frame calls an emulated second, {hz} expected")
        rate = f", {rate:.2f} a second"
    print(f"{len(effects)} effects and {frames} frame calls matched{rate}")


if __name__ == "__main__":
    if sys.argv[1] == "build":
        build(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    else:
        check(*sys.argv[2:6])
