#!/usr/bin/env python3
"""Times the conversion against the Expat floor on generated effects files.

For every size, noise setting and form: a warm-up run of the floor and of ours, then PAIRS
pairs run alternately (floor, ours, floor, ours, ...). Every run goes through the launcher
(`measure`): the CPU time of the whole process (user plus system, from wait4) and the
program's own peak resident set (its VmHWM at exit, not the launcher's). The table gives
the medians of each form's times, the median of the pairs' ratios and the largest peak; with
--before another build of fx2asm-cli (an older one, say) is timed in each pair too, so that
two builds compare within one run; with --dialog the dialog program's run (dialog_path) is
timed in each asm pair.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys

# The forms: the options beside the input and the file or folder they write.
FORMS = {
    "asm": ([], "out.asm"),
    "bin": (["--format", "bin"], "out.bin"),
    "c": (["--format", "c"], "out.c"),
    "table": (["--table", "TABLA"], "out.asm"),
    "preview": (["--preview"], "out.html"),
    "wav": (["--wav"], "wav"),
    # Not fx2asm-cli: the dialog program's listing with its effects read from the streamed
    # tree or from the texts read without nodes (bench/effects_path), what that source saves.
    "path-tree": (["tree"], "path.asm"),
    "path-texts": (["texts"], "path.asm"),
}


def measure(launcher, argv):
    """CPU seconds (user + system) and the program's own peak RSS in bytes of one run."""
    done = subprocess.run([launcher, *argv], stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"bench: {' '.join(argv)} failed")
    fields = done.stdout.split()
    values = dict(zip(fields[0::2], fields[1::2]))
    return float(values["cpu"]), int(values["peak_kib"]) * 1024


def ours_argv(cli, form, noise, path, data, bin_dir):
    options, target = FORMS[form]
    target = os.path.join(data, target)
    if form.startswith("path-"):
        return [os.path.join(bin_dir, "effects_path"), *options, "yes" if noise else "no", path,
                target]
    argv = [cli, "-q", "--noise" if noise else "--no-noise", *options]
    if form == "preview":
        return argv + [target, path]
    if form == "wav":
        os.makedirs(target, exist_ok=True)
        return argv + [target, path]
    return argv + [path, "-o", target]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--bin", required=True, help="folder of the built bench programs")
    parser.add_argument("--cli", required=True, help="the built fx2asm-cli")
    parser.add_argument("--before", help="another fx2asm-cli, timed in the same pairs")
    parser.add_argument("--dialog", help="the built dialog_path: the dialog program's run, timed too")
    parser.add_argument("--data", required=True, help="folder for the generated files")
    parser.add_argument("--sizes", default="8,32,128", help="file sizes in MiB")
    parser.add_argument("--pairs", type=int, default=5, help="timed pairs per size and form")
    parser.add_argument("--forms", default="asm,bin,c,table",
                        help="forms among " + ", ".join(FORMS))
    parser.add_argument("--noise", choices=("yes", "no", "both"), default="both",
                        help="the noise column: written, left out, or both in turn")
    args = parser.parse_args()
    forms = args.forms.split(",")
    for form in forms:
        if form not in FORMS:
            sys.exit(f"bench: no form {form} (forms: {', '.join(FORMS)})")

    os.makedirs(args.data, exist_ok=True)
    launcher = os.path.join(args.bin, "measure")
    generate = os.path.join(args.bin, "generate_effects")
    floor = os.path.join(args.bin, "expat_floor")
    noises = {"yes": [True], "no": [False], "both": [False, True]}[args.noise]

    rows = []
    for mib in (int(s) for s in args.sizes.split(",")):
        path = os.path.join(args.data, f"effects-{mib}.fx")
        subprocess.run([generate, path, str(mib)], check=True)
        for noise in noises:
            for form in forms:
                argv = ours_argv(args.cli, form, noise, path, args.data, args.bin)
                before = (ours_argv(args.before, form, noise, path, args.data, args.bin)
                          if args.before and not form.startswith("path-") else None)
                listing = os.path.join(args.data, "dialog.asm")
                dialog = ([args.dialog, path, listing, "yes" if noise else "no"]
                          if args.dialog and form == "asm" else None)
                measure(launcher, [floor, path])
                measure(launcher, argv)
                if before:
                    measure(launcher, before)
                floor_times, ours_times, ratios, dialog_times, before_ratios = [], [], [], [], []
                floor_peak = peak = 0
                for _ in range(args.pairs):
                    floor_s, floor_bytes = measure(launcher, [floor, path])
                    ours_s, ours_bytes = measure(launcher, argv)
                    floor_times.append(floor_s)
                    ours_times.append(ours_s)
                    ratios.append(ours_s / floor_s)
                    if before:
                        before_ratios.append(measure(launcher, before)[0] / floor_s)
                    floor_peak = max(floor_peak, floor_bytes)
                    peak = max(peak, ours_bytes)
                    if dialog:
                        dialog_times.append(measure(launcher, dialog)[0] / floor_s)
                rows.append((form, "yes" if noise else "no", mib, statistics.median(floor_times),
                             statistics.median(ours_times), statistics.median(ratios), peak,
                             floor_peak, statistics.median(dialog_times) if dialog_times else None,
                             statistics.median(before_ratios) if before_ratios else None))

    mib_bytes = 2**20
    print(f"median of {args.pairs} interleaved pairs; CPU seconds (user + system); "
          f"ratio = ours / floor, per pair")
    if args.before:
        print("before: the ratio of the --before build to the same floor, in the same pairs")
    print(f"{'form':<10} {'noise':<5} {'MiB':>5} {'floor s':>8} {'ours s':>8} {'ratio':>6} "
          f"{'peak MiB':>8} {'floor MiB':>9}" + (f" {'before':>6}" if args.before else "") +
          (f" {'dialog':>6}" if args.dialog else ""))
    for form, noise, mib, floor_s, ours_s, ratio, peak, floor_peak, dialog, earlier in rows:
        line = (f"{form:<10} {noise:<5} {mib:>5} {floor_s:8.3f} {ours_s:8.3f} {ratio:6.2f} "
                f"{peak / mib_bytes:8.1f} {floor_peak / mib_bytes:9.1f}")
        if args.before:
            line += f" {earlier:6.2f}" if earlier is not None else f" {'':>6}"
        if args.dialog:
            line += f" {dialog:6.2f}" if dialog is not None else f" {'':>6}"
        print(line)
    for name in ("out.asm", "out.bin", "out.c", "out.html", "dialog.asm", "path.asm"):
        if os.path.exists(os.path.join(args.data, name)):
            os.remove(os.path.join(args.data, name))
    shutil.rmtree(os.path.join(args.data, "wav"), ignore_errors=True)


if __name__ == "__main__":
    main()
