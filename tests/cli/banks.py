#!/usr/bin/env python3
"""Effects banks through the real fx2asm-cli.

Round trip: for every effects file of the tests (the example, the fixtures, the files of
make_effects.py), with and without noise, the .afb read back converts to the same
listing, effect by effect (names, frames, end marks), as the .fx itself, and its --wav
files equal the .fx's sample for sample; an effect that the conversion warns about is
left out of both comparisons (the bank writes it as drawn, our data does not), but it
keeps its number of frames and its name. The .afx files of an input read back as its
effects, one each.

Then the command line's rules for banks: names or none, -o for one effect only, damaged
banks refused with nothing written, a bank's frames that our data cannot hold warned
about by effect and frame, --strict, and a bank told by its bytes whatever its name.

Usage: banks.py FX2ASM-CLI SOURCE-TREE
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from test_inputs import effects_files  # noqa: E402
CLI = ""
# Effects of every file and flags, compared or warned about.
TOTAL = 0
failures = []


def run(*args, stdin=None):
    return subprocess.run([CLI, *args], input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}")


def effects_of(listing):
    """The listing's effects: label number to its lines (name comment included)."""
    effects = {}
    current = None
    comment = []
    for line in listing.split(b"\r\n"):
        match = re.match(rb"EFECTO(\d+):", line)
        if match:
            current = int(match.group(1))
            effects[current] = comment + [line]
            comment = []
        elif line.startswith(b";"):
            comment = [line]
            current = None
        elif current is not None and line.strip():
            effects[current].append(line)
    return effects


def warned(stderr):
    """The numbers of the effects a conversion warned about."""
    return {int(n) for n in re.findall(rb"warning: effect (\d+) ", stderr)}


def compare_sounds(name, wav_fx, skip, number_of):
    """Each sound of the .fx against the bank's; the number compared."""
    sounds = 0
    for wav in sorted(os.listdir(wav_fx)):
        number = int(re.match(r"EFECTO(\d+)", wav).group(1))
        if number in skip:
            continue
        with open(os.path.join(wav_fx, wav), "rb") as f:
            expected = f.read()
        path = number_of(number)
        got = open(path, "rb").read() if path and os.path.exists(path) else b""
        check(got == expected, f"{name}: {wav} differs from the .fx's")
        sounds += 1
    return sounds


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.mkdir(path)
    return path


def round_trip(source, folder, flags):
    """The .fx through a bank, or through one .afx per effect when it holds more than a bank
    takes, back to listings and sounds; the numbers of effects and sounds compared."""
    name = f"{os.path.basename(source)} {flags}"
    original = run(*flags, "--keep-going", "-o", "-", source)
    if original.returncode != 0:
        return 0, 0  # no root element: nothing to write a bank of
    skip = warned(original.stderr)
    mine = effects_of(original.stdout)
    wav_fx = fresh(os.path.join(folder, "wav-fx"))
    check(run(*flags, "--keep-going", "-q", "--wav", wav_fx, source).returncode == 0,
          f"{name}: --wav failed")
    bank = os.path.join(folder, "rt.afb")
    made = run(*flags, "--keep-going", "-q", "--format", "afb", "-o", bank, source)
    theirs = {}
    if len(mine) <= 256 and mine:
        check(made.returncode == 0, f"{name}: no bank: {made.stderr!r}")
        back = run(*flags, "-q", "-o", "-", bank)
        check(back.returncode == 0, f"{name}: the bank does not convert: {back.stderr!r}")
        theirs = effects_of(back.stdout)
        wav_bank = fresh(os.path.join(folder, "wav-bank"))
        check(run(*flags, "-q", "--wav", wav_bank, bank).returncode == 0,
              f"{name}: the bank's --wav failed")
        number_of = lambda n: os.path.join(wav_bank, f"EFECTO{n}.wav")  # noqa: E731
    else:
        check(made.returncode == 1 and (not mine or b"at most 256 effects" in made.stderr),
              f"{name}: {len(mine)} effects in a bank: {made.stderr!r}")
        afx = fresh(os.path.join(folder, "afx"))
        check(run(*flags, "--keep-going", "-q", "--format", "afx", "--output-dir", afx,
                  source).returncode == 0, f"{name}: no .afx files")
        wav_one = fresh(os.path.join(folder, "wav-one"))
        for number in mine:
            one = os.path.join(afx, f"EFECTO{number}.afx")
            label = f"EFECTO{number}:".encode()
            back = effects_of(run(*flags, "-q", "-o", "-", one).stdout).get(0, [b""])
            theirs[number] = mine[number][:1] + [line.replace(b"EFECTO0:", label)
                                                  for line in back[1:]]
            run(*flags, "-q", "--wav", wav_one, "--label-prefix", f"E{number}_", one)
        number_of = lambda n: os.path.join(wav_one, f"E{n}_0.wav")  # noqa: E731
    check(sorted(mine) == sorted(theirs), f"{name}: effects {len(mine)} against {len(theirs)}")
    global TOTAL
    TOTAL += len(mine)
    compared = 0
    for number in mine:
        if number not in theirs:
            continue
        if number in skip:
            # Warned about: the same name and number of frames still.
            check(len(mine[number]) == len(theirs[number]) and mine[number][0] == theirs[number][0],
                  f"{name}: effect {number} lost frames or its name")
            continue
        compared += 1
        check(mine[number] == theirs[number], f"{name}: effect {number} differs:\n"
              f"{mine[number]}\n{theirs[number]}")
    return compared, compare_sounds(name, wav_fx, skip, number_of)


def main():
    global CLI
    CLI = os.path.abspath(sys.argv[1])
    tree = os.path.abspath(sys.argv[2])
    folder = tempfile.mkdtemp(prefix="fx2asm-banks.")
    try:
        inputs = effects_files(tree, folder)
        global TOTAL
        for flags in ([], ["--no-noise"]):
            TOTAL = effects = sounds = 0
            for source in inputs:
                compared, played = round_trip(source, folder, flags)
                effects += compared
                sounds += played
            print(f"round trip {flags}: {len(inputs)} files, {effects} of {TOTAL} effects equal "
                  f"(the rest warned about), {sounds} sounds equal")
            # Noise above 31 is common in the generated files; without noise most effects hold.
            check(effects > 0 and (flags == [] or 2 * effects > TOTAL),
                  f"{flags}: most effects are warned about")
        rules(tree, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


def rules(tree, folder):
    demo = os.path.join(tree, "examples", "demo.fx")
    os.chdir(fresh(os.path.join(folder, "rules")))

    # One .afx per effect, named after its label, each reading back as that effect.
    os.mkdir("afx")
    done = run("-q", "--format", "afx", "--output-dir", "afx", demo)
    check(done.returncode == 0, f"afx: {done.stderr!r}")
    check(sorted(os.listdir("afx")) == [f"EFECTO{i}.afx" for i in range(4)],
          f"afx names: {os.listdir('afx')}")
    whole = effects_of(run("-q", "-o", "-", demo).stdout)
    for i in range(1, 4):  # effect 0 has a noise above 31, which the bank writes as 31
        one = effects_of(run("-q", "-o", "-", f"afx/EFECTO{i}.afx").stdout)
        label = f"EFECTO{i}:".encode()
        check(one[0][1:] == [line.replace(label, b"EFECTO0:") for line in whole[i][1:]],
              f"afx {i} reads back as effect {i}")
    # -o takes a single effect only, and the name is the content's, not the extension's.
    several = run("--format", "afx", "-o", "x.afx", demo)
    check(several.returncode == 1 and not os.path.exists("x.afx") and
          b"the input holds 4 effects" in several.stderr, f"afx -o: {several.stderr!r}")
    shutil.copy("afx/EFECTO1.afx", "renamed.fx")
    check(run("-q", "--format", "afx", "-o", "one.afx", "renamed.fx").returncode == 0 and
          open("one.afx", "rb").read() == open("afx/EFECTO1.afx", "rb").read(),
          "a single effect under another name")
    # An effect file that would be its own input.
    again = run("--format", "afx", "--output-dir", "afx", "afx/EFECTO0.afx")
    check(again.returncode == 2 and b"would overwrite the input" in again.stderr,
          f"afx over its input: {again.stderr!r}")

    # Names or none; standard input and output.
    named = run("-q", "--format", "afb", "-o", "-", demo).stdout
    bare = run("-q", "--format", "afb", "--afb-names", "no", "-o", "-", demo).stdout
    check(b"Disparo\0" in named and b"Disparo" not in bare and len(bare) < len(named),
          "--afb-names")
    check(run("-q", "--format", "afb", "-o", "-", "-", stdin=named).stdout == named,
          "a bank from standard input")
    check(run("--list", "-", stdin=bare).stdout.count(b"\n") == 4, "a bank without names lists")

    # Damaged banks: an error, nothing written, the old output kept.
    with open("out.asm", "wb") as f:
        f.write(b"old")
    damaged = {
        "count.afb": bytes([3, 5, 0]),
        "offset.afb": bytes([2, 3, 0, 0x40, 0, 0xD0, 0x20, 0]),
        "end.afb": bytes([1, 1, 0, 0x0F, 0x0F]),
        "end.afx": bytes([0x6F, 0x2C, 0x01, 0x01]),
    }
    for file, data in damaged.items():
        with open(file, "wb") as f:
            f.write(data)
        for args in (["-o", "out.asm"], ["--wav", "."], ["--preview", "p.html"]):
            got = run(*args, file)
            check(got.returncode == 1 and got.stderr.count(b"\n") == 1 and
                  got.stderr.startswith(f"fx2asm-cli: {file}: error: ".encode()),
                  f"{file} {args}: {got.returncode} {got.stderr!r}")
        check(open("out.asm", "rb").read() == b"old" and not os.path.exists("p.html"),
              f"{file}: something was written")

    # A bank's frames that our data cannot hold: warned about by effect and frame, played.
    with open("mixer.afb", "wb") as f:
        f.write(bytes([1, 1, 0, 0xBF, 0x2C, 0x01, 0x9F, 0x4F, 0x00, 0x0F, 0xD0, 0x20]))
    warn = run("-o", "mixer.asm", "mixer.afb")
    check(warn.returncode == 0 and warn.stderr.decode().splitlines() == [
        'fx2asm-cli: mixer.afb: warning: effect 0 "", frame 0: its tone is off, which our data '
        "cannot hold: it plays with its tone on (and 1 more frame)",
        'fx2asm-cli: mixer.afb: warning: effect 0 "", frame 2: its noise is on at period 0, '
        "which our data takes for no noise (and 1 more frame)"], f"mixer: {warn.stderr!r}")
    check(run("--strict", "-o", "strict.asm", "mixer.afb").returncode == 1 and
          not os.path.exists("strict.asm"), "--strict refuses a bank's warnings")
    os.mkdir("mixer")
    check(run("--wav", "mixer", "mixer.afb").stderr == b"" and
          os.path.exists("mixer/EFECTO0.wav"), "the preview plays them without a warning")

    # More than 256 effects.
    many = "<FxFile>" + "<Fx><Name>x</Name></Fx>" * 257 + "</FxFile>"
    over = run("--format", "afb", "-o", "many.afb", "-", stdin=many.encode())
    check(over.returncode == 1 and not os.path.exists("many.afb") and
          b"a bank holds at most 256 effects, not 257" in over.stderr, f"257: {over.stderr!r}")
    exact = many.replace("<Fx><Name>x</Name></Fx>", "", 1)
    check(run("--format", "afb", "-o", "256.afb", "-", stdin=exact.encode()).returncode == 0
          and open("256.afb", "rb").read()[0] == 0, "256 effects: count 0")


if __name__ == "__main__":
    sys.exit(main())
