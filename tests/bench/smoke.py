#!/usr/bin/env python3
"""The benchmark at 1 MiB, one pair per form: it must run and print a row for every form
and noise setting, each with a ratio and a peak taken from the program itself. No timing
is judged. Then the listing made from the texts read without nodes must be the one made
from the streamed tree.

Usage: smoke.py RUN_PY BENCH_BIN_DIR FX2ASM_CLI SCRATCH_DIR
"""
import os
import re
import shutil
import subprocess
import sys

FORMS = ("asm", "bin", "c", "table")


def main():
    run_py, bin_dir, cli, scratch = sys.argv[1:5]
    shutil.rmtree(scratch, ignore_errors=True)
    try:
        done = subprocess.run(
            [sys.executable, run_py, "--bin", bin_dir, "--cli", cli, "--data", scratch,
             "--sizes", "1", "--pairs", "1", "--forms", ",".join(FORMS)],
            capture_output=True, text=True, timeout=100)
    except subprocess.TimeoutExpired:
        sys.exit("bench.smoke: the bench did not finish its 1 MiB run within 100 s")
    print(done.stdout, end="")
    if done.returncode != 0:
        sys.exit(f"bench.smoke: the bench failed ({done.returncode}):\n{done.stderr}")
    row = re.compile(r"^(\w+)\s+(yes|no)\s+1\s+[\d.]+\s+[\d.]+\s+([\d.]+)\s+([\d.]+)\s+[\d.]+$")
    seen = set()
    for line in done.stdout.splitlines():
        match = row.match(line)
        if match and float(match.group(3)) > 0 and float(match.group(4)) > 0:
            seen.add((match.group(1), match.group(2)))
    missing = [f"{form} noise {noise}" for form in FORMS for noise in ("yes", "no")
               if (form, noise) not in seen]
    if missing:
        sys.exit("bench.smoke: no row for " + ", ".join(missing))
    # The effects read without nodes make the listing that the streamed tree makes.
    effects = os.path.join(scratch, "effects-1.fx")
    listings = {}
    for mode in ("tree", "texts"):
        listing = os.path.join(scratch, f"{mode}.asm")
        try:
            subprocess.run([os.path.join(bin_dir, "effects_path"), mode, "yes", effects, listing],
                           check=True, timeout=60)
        except subprocess.TimeoutExpired:
            sys.exit(f"bench.smoke: effects_path {mode} did not finish within 60 s")
        with open(listing, "rb") as file:
            listings[mode] = file.read()
    if not listings["tree"] or listings["tree"] != listings["texts"]:
        sys.exit("bench.smoke: the listings of the tree and of the texts differ")
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
