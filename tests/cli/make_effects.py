#!/usr/bin/env python3
"""Writes effects files with odd content into a folder, for the command-line tests:
hundreds of effects, Base64 of odd lengths and characters, integers out of range or
in odd forms, accented names, names holding line ends, TABs and comment marks,
frames past the decoded volumes, and nodes that are not effects. The content is the
same on every run.

Usage: make_effects.py FOLDER   (prints the names of the files written)
"""

import base64
import os
import random
import sys

NAMES = ["Disparo", "Explosión", "Caída", "Daño", "Ñandú", "Pitido", "Zumbido", "Ærø ßüñ"]
ODD_INTS = ["-1", "65536", "65791", "$12C", "%101", " 12", "\t7", "abc", "", "+300",
            "99999999999999999999", "4095", "4096", "511", "255", "0x10", "-65537"]
ODD_BASE64 = ["Dww", "D w=", "Dw=w", "====", "AQ==", "////", "++++", "Dww=Dww=", "ÿÿÿÿ",
              "DwwM\nCA==", "", "A"]


def b64(data):
    return base64.b64encode(data).decode()


def effect(rng, number, odd):
    frames = rng.randint(0, 14)
    volumes = bytes(rng.randint(0, 20 if odd else 15) for _ in range(frames))
    noises = bytes(rng.randint(0, 63) for _ in range(frames + rng.randint(-2, 2) if odd else frames))
    name = f"{NAMES[number % len(NAMES)]} {number}"
    vol_text, noise_text = b64(volumes), b64(noises)
    ints = [str(rng.randint(0, 4095)) for _ in range(frames)]
    if odd:
        roll = rng.random()
        if roll < 0.15:
            vol_text = rng.choice(ODD_BASE64)
        elif roll < 0.3:
            noise_text = rng.choice(ODD_BASE64)
        if rng.random() < 0.5 and ints:
            ints[rng.randrange(len(ints))] = rng.choice(ODD_INTS)
        if rng.random() < 0.2:
            ints += [str(rng.randint(0, 70000)) for _ in range(rng.randint(1, 3))]  # past D
        if rng.random() < 0.1:
            name = rng.choice(["", "con\ttab", "*/ fin /*", "punto; y coma", "barra\\"])
    frequencies = ["    <Frequencies>"] + [f"      <int>{escape(i)}</int>" for i in ints]
    if odd and rng.random() < 0.1:
        frequencies.append("      <!-- a comment is one more frame -->")
    frequencies.append("    </Frequencies>")
    children = [[f"    <Name>{escape(name)}</Name>"],
                [f"    <Volumes>{escape(vol_text)}</Volumes>"],
                [f"    <Noises>{escape(noise_text)}</Noises>"],
                frequencies]
    if odd and rng.random() < 0.1:
        rng.shuffle(children)  # the children's order does not matter
    return ["  <Fx>"] + [line for child in children for line in child] + ["  </Fx>"]


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def write(folder, name, lines, line_end="\n", encoding="utf-8"):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(line_end.join(lines).encode(encoding) + line_end.encode())
    print(path)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(20261221)
    head = ['<?xml version="1.0" encoding="utf-8"?>', "<FxFile>"]

    lines = list(head)
    for number in range(600):
        lines += effect(rng, number, odd=False)
    write(folder, "many.fx", lines + ["</FxFile>"], "\r\n")

    lines = list(head)
    for number in range(300):
        lines += effect(rng, number, odd=True)
        if number % 50 == 7:
            lines.append("  <!-- not an effect -->")
    write(folder, "odd.fx", lines + ["</FxFile>"])

    # Latin-1 declared, CR line ends, names with line ends inside.
    lines = ['<?xml version="1.0" encoding="iso-8859-1"?>', "<FxFile>"]
    for number in range(40):
        lines += effect(rng, number, odd=True)
    lines += ["  <Fx><Name>dos\nlíneas</Name><Volumes>Dww=</Volumes><Noises>ASg=</Noises>",
              "<Frequencies><int>300</int><int>1000</int></Frequencies></Fx>"]
    write(folder, "latin1.fx", lines + ["</FxFile>"], "\r", "iso-8859-1")

    # Damaged after the root: the dialog program converts what was read.
    lines = list(head)
    for number in range(30):
        lines += effect(rng, number, odd=False)
    write(folder, "damaged.fx", lines + ["  <Fx><Name>roto</Fx>"])

    write(folder, "no_effects.fx", ["<FxFile/>"])


if __name__ == "__main__":
    main()
