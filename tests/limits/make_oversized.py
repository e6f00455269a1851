#!/usr/bin/env python3
"""Writes an effects file whose tree cannot fit in a 32-bit process, for wine_limits.sh.

Usage: make_oversized.py OUTPUT SHAPE MEGABYTES

One ordinary effect ("Antes", one frame) comes first, so a listing has something to hold.
Then SHAPE fills the file up to about MEGABYTES MiB:
  deep  a second effect with "<a>" nested inside itself, never closed: every three bytes
        are an element open at once (a node record plus the parser's own tag);
  flat  a second effect holding "<a/>" after "<a/>": every four bytes are a node record.
The file ends there, unclosed, so even a tree that fits is a damaged file. Written in
large pieces; a few seconds for hundreds of MiB.
"""

import sys

HEAD = (
    b'<?xml version="1.0"?>\r\n<FxFile><Fx><Name>Antes</Name><Volumes>AQ==</Volumes>'
    b"<Noises>AQ==</Noises><Frequencies><int>1</int></Frequencies></Fx><Fx>"
)
UNITS = {"deep": b"<a>", "flat": b"<a/>"}
PIECE = 1 << 20


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in UNITS:
        sys.exit(__doc__)
    out, unit, size = sys.argv[1], UNITS[sys.argv[2]], int(sys.argv[3]) << 20
    block = unit * (PIECE // len(unit))
    with open(out, "wb") as f:
        f.write(HEAD)
        left = (size - len(HEAD)) // len(unit)
        per_block = PIECE // len(unit)
        while left >= per_block:
            f.write(block)
            left -= per_block
        f.write(unit * left)


if __name__ == "__main__":
    main()
