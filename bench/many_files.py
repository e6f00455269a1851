#!/usr/bin/env python3
"""Times many small outputs: what making each output durable costs.

COUNT copies of a small effects file are converted in PAIRS rounds, each round running,
one after the other: one call of fx2asm-cli with every input and --output-dir; the same
call with syncing disabled (under eatmydata, which makes fsync a no-op); one process per
input (-o FILE); and cp of the same bytes, one process per file. Times are wall-clock
seconds (syncing is waiting, not CPU), medians of the rounds; the ratios compare figures of
the same run only. With --measure (the bench's launcher) the one call's own peak memory is
given too.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time


def timed(argvs):
    """Wall-clock seconds of running every argv in turn; each must succeed."""
    start = time.perf_counter()
    for argv in argvs:
        done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            sys.exit(f"bench: {' '.join(argv[:4])} ... failed ({done.returncode})")
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--cli", required=True, help="the built fx2asm-cli")
    parser.add_argument("--data", required=True, help="folder for the inputs and outputs")
    parser.add_argument("--count", type=int, default=2000, help="inputs")
    parser.add_argument("--pairs", type=int, default=3, help="timed rounds")
    parser.add_argument("--measure", help="the bench's launcher: the one call's peak memory")
    parser.add_argument("--input", default=os.path.join(os.path.dirname(__file__), "..",
                                                        "examples", "demo.fx"),
                        help="the small effects file copied COUNT times")
    args = parser.parse_args()

    top = os.path.join(args.data, "many")
    shutil.rmtree(top, ignore_errors=True)
    folders = {name: os.path.join(top, name) for name in ("in", "batch", "single", "cp")}
    for folder in folders.values():
        os.makedirs(folder)
    inputs = []
    for i in range(args.count):
        path = os.path.join(folders["in"], f"e{i}.fx")
        shutil.copyfile(args.input, path)
        inputs.append(path)
    outputs = [os.path.join(folders["single"], f"e{i}.asm") for i in range(args.count)]

    batch = [[args.cli, "-q", "--output-dir", folders["batch"], *inputs]]
    single = [[args.cli, "-q", "-o", out, path] for path, out in zip(inputs, outputs)]
    # cp writes the bytes the conversion wrote, from the files it wrote.
    copies = [["cp", out, os.path.join(folders["cp"], os.path.basename(out))] for out in outputs]
    eatmydata = shutil.which("eatmydata")
    unsynced = [[eatmydata, *batch[0]]] if eatmydata else None

    timed(batch)
    timed(single)  # makes the files that cp copies
    times = {"batch": [], "unsynced": [], "single": [], "cp": []}
    for _ in range(args.pairs):
        times["batch"].append(timed(batch))
        if unsynced:
            times["unsynced"].append(timed(unsynced))
        times["single"].append(timed(single))
        times["cp"].append(timed(copies))
    median = {name: statistics.median(t) for name, t in times.items() if t}

    peak = None
    if args.measure:
        done = subprocess.run([args.measure, *batch[0]], stdout=subprocess.PIPE, text=True)
        if done.returncode != 0:
            sys.exit("bench: the one call under the launcher failed")
        fields = done.stdout.split()
        peak = int(dict(zip(fields[0::2], fields[1::2]))["peak_kib"]) / 1024

    size = os.path.getsize(args.input)
    print(f"{args.count} inputs of {size} bytes, median of {args.pairs} rounds")
    print(f"{'':44} {'s':>8} {'ms/file':>8} {'ratio':>6}")

    def row(label, name, against=None):
        line = f"{label:44} {median[name]:8.3f} {median[name] * 1000 / args.count:8.2f}"
        if against:
            line += f" {median[name] / median[against]:6.2f}"
        print(line)

    if unsynced:
        row("one call, syncing disabled (eatmydata)", "unsynced")
        row("one call with --output-dir", "batch", "unsynced")
    else:
        row("one call with --output-dir", "batch")
        print("(eatmydata is missing: no figure with syncing disabled)")
    row("cp of the same bytes, one process per file", "cp")
    row("one process per file (-o FILE)", "single", "cp")
    if peak is not None:
        print(f"peak memory of the one call: {peak:.1f} MiB")
    shutil.rmtree(top)


if __name__ == "__main__":
    main()
