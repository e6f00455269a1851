#!/usr/bin/env python3
"""Writes a large effects file for wine_dialogs.sh: many effects with accented
names, CR LF line ends, and more than 16384 bytes, so that it is read in several
pieces and its listing leaves the output buffer several times.

Usage: make_effects.py OUTPUT [EFFECTS]   (EFFECTS: how many, 300 unless given)
The content is the same on every run.
"""

import base64
import random
import sys

NAMES = ["Disparo", "Explosión", "Salto", "Moneda", "Caída", "Daño", "Pitido", "Zumbido"]


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rng = random.Random(20261221)
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<FxFile>"]
    for number in range(count):
        frames = rng.randint(0, 12)
        volumes = bytes(rng.randint(0, 15) for _ in range(frames))
        noises = bytes(rng.randint(0, 255) for _ in range(frames))
        lines += [
            "  <Fx>",
            f"    <Name>{NAMES[number % len(NAMES)]} {number}</Name>",
            f"    <Volumes>{base64.b64encode(volumes).decode()}</Volumes>",
            f"    <Noises>{base64.b64encode(noises).decode()}</Noises>",
            "    <Frequencies>",
        ]
        lines += [f"      <int>{rng.randint(0, 4095)}</int>" for _ in range(frames)]
        lines += ["    </Frequencies>", "  </Fx>"]
    lines.append("</FxFile>")
    with open(out, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))


if __name__ == "__main__":
    main()
