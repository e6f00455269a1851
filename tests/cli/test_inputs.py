"""The effects files the command-line tests run over: the example, every fixture, and the
files make_effects.py writes into a folder."""

import glob
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def effects_files(tree, folder):
    """Every test input's path; the generated ones are written under `folder`/gen."""
    generated = subprocess.run(
        [sys.executable, os.path.join(HERE, "make_effects.py"), os.path.join(folder, "gen")],
        check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    inputs = [os.path.join(tree, "examples", "demo.fx")]
    for pattern in ("*.xml", "*.fx"):
        inputs += sorted(glob.glob(os.path.join(tree, "tests", "fixtures", "**", pattern),
                                   recursive=True))
    return inputs + generated
