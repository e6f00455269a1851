#!/usr/bin/env python3
"""The effects a machine test plays, and the check of what the sound chip held.

  frames.py build CLI DIR NOISE FILE...
      converts every FILE with CLI (NOISE: --noise or --no-noise) into DIR/data_N.asm
      under the label prefix DN_ with the table TN, and writes DIR/effects.asm (the
      data and Tables: one DW table, DW count pair per file, then DW 0, 0) and
      DIR/effects.json (every effect's frames, read from the same conversion's binary
      form).
  frames.py example README ANCHOR OUT
      writes to OUT the first code block of README after the line that starts with
      ANCHOR, as it is but for a label FrameDone after its call of the frame routine.
  frames.py check DIR LOG CHANNELS [HZ]
      reads the emulator's LOG and checks, start after start, the chip's registers
      after every frame call against the frames of DIR/effects.json (started in their
      order) on the channels the starts must take from the set CHANNELS (a silent one,
      A before C, else the lowest priority, the oldest among equals); with HZ, that the
      frame calls came HZ times an emulated second. The end mark silences a channel and
      gives its mixer bits back as they were when its effect started.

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


def example(readme, anchor, out):
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    at = next((i for i, line in enumerate(lines) if line.startswith(anchor)), None)
    if at is None:
        sys.exit(f"{readme}: no line starts with {anchor!r}")
    while at < len(lines) and not lines[at].startswith("    "):
        at += 1
    code = []
    while at < len(lines) and (lines[at].startswith("    ") or not lines[at].strip()):
        code.append(lines[at][4:])
        if "call EFECTO_FRAME" in lines[at]:
            code.append("FrameDone:")
        at += 1
    if "FrameDone:" not in code:
        sys.exit(f"{readme}: the example after {anchor!r} calls no EFECTO_FRAME")
    with open(out, "w") as f:
        f.write("\n".join(code).rstrip() + "\n")


def events(log, times):
    """(letter, registers, figure) for every start (S, figure: its priority or None),
    start's result (R, figure: the channel bit taken) and frame call (F); the frame
    calls' times go to TIMES."""
    kept = [0] * 16
    for line in log:
        parts = line.split()
        if not parts:
            continue
        if parts[0].startswith("0x"):
            number = int(parts[0], 16)
            kind = number >> 16
            if kind == 0x10:
                kept[number >> 8 & 15] = number & 0xFF
            elif kind == 0x20:
                yield "F", kept[:REGISTERS], None
            elif kind == 0x30:
                yield "S", kept[:REGISTERS], None
            elif kind == 0x31:
                yield "S", kept[:REGISTERS], number & 0xFF
            elif kind == 0x40:
                yield "R", None, number & 0xFF
            else:
                sys.exit(f"a write to the chip from an instruction the log does not know: {line!r}")
        elif parts[0] in ("S", "F", "R"):
            figures = [int(x) for x in parts[1:] if not x.startswith("@")]
            times.extend(float(x[1:]) for x in parts[1:] if x.startswith("@") and parts[0] == "F")
            if parts[0] == "R":
                yield "R", None, figures[0]
            else:
                yield parts[0], figures[:REGISTERS], (figures[REGISTERS:] or [None])[0]
        elif parts[0] == "TIMEOUT":
            sys.exit("the emulator ran out of time before the last effect ended")


class Chip:
    """What the chip must hold, from the effects started and the frame calls made."""

    def __init__(self, registers, channels, noise):
        self.state = list(registers)
        self.channels = sorted(channels)
        self.noise = noise
        self.playing = {}  # channel: [frames, next frame, priority, start number, mixer bits]
        self.starts = 0

    def choose(self, priority):
        """The channel a start with PRIORITY (None: the plain start) takes, or None."""
        silent = [c for c in self.channels if c not in self.playing]
        if silent:
            return silent[0]
        lowest = min(self.playing, key=lambda c: (self.playing[c][2], self.playing[c][3]))
        if priority is None or priority >= self.playing[lowest][2]:
            return lowest
        return None

    def start(self, channel, frames, priority):
        bits = TONE_BIT[channel] | NOISE_BIT[channel]
        mixer = self.playing[channel][4] if channel in self.playing else self.state[MIXER] & bits
        self.playing[channel] = [frames, 0, priority or 0, self.starts, mixer]
        self.starts += 1

    def frame_call(self):
        """Steps every channel on; returns the noise periods written (any may be last)."""
        periods = []
        for channel in self.channels:
            if channel not in self.playing:
                continue
            frames, at, _, _, mixer = self.playing[channel]
            low, high, volume = TONE[channel]
            if at == len(frames):
                self.state[volume] = 0
                bits = TONE_BIT[channel] | NOISE_BIT[channel]
                self.state[MIXER] = self.state[MIXER] & ~bits | mixer
                del self.playing[channel]
                continue
            frame = frames[at]
            self.playing[channel][1] += 1
            self.state[low] = frame[0]
            self.state[high] = frame[1] >> 4
            self.state[volume] = frame[1] & 15
            mixer = self.state[MIXER] & ~TONE_BIT[channel] | NOISE_BIT[channel]
            if self.noise and frame[2] & 31:
                periods.append(frame[2] & 31)
                mixer &= ~NOISE_BIT[channel]
            self.state[MIXER] = mixer
        return periods


def check(folder, log_path, channels, hz=None):
    with open(os.path.join(folder, "effects.json")) as f:
        wanted = json.load(f)
    with open(log_path) as f:
        times = []
        seen = list(events(f, times))
    effects = wanted["effects"]
    chip, pending, calls, refused = None, None, 0, 0
    last = "before the first start"
    for letter, registers, figure in seen:
        if chip is None:
            if letter != "S":
                continue  # the frame calls before the first start
            chip = Chip(registers, channels, wanted["noise"])
        if letter == "S":
            if chip.starts + refused == len(effects):
                sys.exit(f"more than the {len(effects)} effects started")
            effect = effects[chip.starts + refused]
            last = f"{effect['file']} effect {effect['effect']}"
            pending = (effect, figure)
            choice = chip.choose(figure)
            if choice is None:
                refused += 1
            else:
                chip.start(choice, effect["frames"], figure)
        elif letter == "R":
            taken = TONE_BIT.get(choice, 0)
            if figure != taken:
                sys.exit(f"{last} (priority {pending[1]}): the start took channel bit "
                         f"{figure}, expected {taken}")
            continue
        else:
            calls += 1
            periods = chip.frame_call()
            if periods and registers[NOISE_PERIOD] in periods:
                chip.state[NOISE_PERIOD] = registers[NOISE_PERIOD]  # one of the channels' writes
        if registers != chip.state:
            sys.exit(f"{last}, frame call {calls}{' (at a start)' if letter == 'S' else ''}:\n"
                     f"  registers {registers}\n  expected  {chip.state}")
    if chip is None or chip.starts + refused != len(effects):
        sys.exit(f"{0 if chip is None else chip.starts + refused} effects started, "
                 f"{len(effects)} expected")
    if chip.playing:
        sys.exit(f"channels {sorted(chip.playing)} still play after the last frame call")
    rate = ""
    if hz:
        if len(times) < 2:
            sys.exit("the log has no times of the frame calls")
        rate = (len(times) - 1) / (times[-1] - times[0])
        if abs(rate - float(hz)) > 0.01 * float(hz):
            sys.exit(f"{rate:.2f} frame calls an emulated second, {hz} expected")
        rate = f", {rate:.2f} a second"
    print(f"{len(effects)} effects ({refused} refused for priority) and {calls} frame calls "
          f"matched{rate}")


if __name__ == "__main__":
    if sys.argv[1] == "build":
        build(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    elif sys.argv[1] == "example":
        example(*sys.argv[2:5])
    else:
        check(*sys.argv[2:6])
