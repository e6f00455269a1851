#!/usr/bin/env python3
"""Times the conversion against the Expat floor on generated effects files.

For every size: a warm-up run of each program, then PAIRS pairs run alternately (floor,
ours, floor, ours, ...), each timed as the CPU time of the whole process (user plus system,
from wait4) with its peak resident set; with --dialog the dialog program's run
(dialog_path) after each pair too. Prints the medians as a table.
"""
import argparse
import os
import statistics
import subprocess
import sys


def run_timed(argv):
    """CPU seconds (user + system) and peak RSS in bytes of one run of argv."""
    pid = os.fork()
    if pid == 0:
        try:
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 1)
            # The converter's warnings about the generated tones are not timed output.
            os.dup2(devnull, 2)
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"bench: {' '.join(argv)} failed ({os.waitstatus_to_exitcode(status)})")
    # ru_maxrss is in KiB on Linux.
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin", required=True, help="folder of the built bench programs")
    parser.add_argument("--cli", required=True, help="the built fx2asm-cli")
    parser.add_argument("--dialog", help="the built dialog_path: the dialog program's run, timed too")
    parser.add_argument("--data", required=True, help="folder for the generated files")
    parser.add_argument("--sizes", default="1,8,32,128", help="file sizes in MiB")
    parser.add_argument("--pairs", type=int, default=5, help="timed pairs per size")
    parser.add_argument("--noise", action="store_true", help="write the noise column")
    args = parser.parse_args()

    os.makedirs(args.data, exist_ok=True)
    generate = os.path.join(args.bin, "generate_effects")
    floor = os.path.join(args.bin, "expat_floor")
    ours = args.cli
    listing = os.path.join(args.data, "listing.asm")

    rows = []
    for mib in (int(s) for s in args.sizes.split(",")):
        path = os.path.join(args.data, f"effects-{mib}.fx")
        subprocess.run([generate, path, str(mib)], check=True)
        size = os.path.getsize(path)
        floor_argv = [floor, path]
        ours_argv = [ours, "--noise" if args.noise else "--no-noise", path, "-o", listing]
        dialog_argv = [args.dialog, path, listing, "yes" if args.noise else "no"] if args.dialog else None
        run_timed(floor_argv)
        run_timed(ours_argv)
        floor_times, ours_times, dialog_times, peaks = [], [], [], []
        for _ in range(args.pairs):
            floor_times.append(run_timed(floor_argv)[0])
            seconds, peak = run_timed(ours_argv)
            ours_times.append(seconds)
            peaks.append(peak)
            if dialog_argv:
                dialog_times.append(run_timed(dialog_argv)[0])
        rows.append((size, statistics.median(floor_times), statistics.median(ours_times),
                     max(peaks), statistics.median(dialog_times) if dialog_times else None))

    mb = 1e6
    print(f"{'size MB':>8} {'floor s':>8} {'ours s':>8} {'ratio':>6} {'MB/s':>7} "
          f"{'ms/MB':>6} {'peak MB':>8} {'peak/in':>7}" + (f" {'dialog s':>8} {'ratio':>6}" if args.dialog else ""))
    for size, floor_s, ours_s, peak, dialog_s in rows:
        line = (f"{size / mb:8.1f} {floor_s:8.3f} {ours_s:8.3f} {ours_s / floor_s:6.2f} "
                f"{size / mb / ours_s:7.1f} {ours_s * 1000 / (size / mb):6.2f} "
                f"{peak / mb:8.1f} {peak / size:7.2f}")
        if dialog_s is not None:
            line += f" {dialog_s:8.3f} {dialog_s / floor_s:6.2f}"
        print(line)
    per_mb = [ours_s / size for size, _, ours_s, _, _ in rows if size >= 8 * 2**20]
    if len(per_mb) > 1:
        print(f"ms/MB from 8 MB up: spread {(max(per_mb) / min(per_mb) - 1) * 100:.1f} %")
    os.remove(listing)


if __name__ == "__main__":
    main()
