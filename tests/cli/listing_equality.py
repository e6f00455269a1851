#!/usr/bin/env python3
"""fx2asm-cli --format asm against the dialog program: for every effects file of the
tests (the example, the XML fixtures, generated files with hundreds of effects and
odd content), the listing the real fx2asm writes when its questions are answered on
a pseudo-terminal with Yes, and with No, must equal byte for byte what
fx2asm-cli writes by default, and with --no-noise, but for the CR and LF of names,
which fx2asm-cli writes as blanks so that no name ends its comment's line.

Usage: listing_equality.py FX2ASM-CLI FX2ASM SOURCE-TREE
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e", "lib"))
from pty_session import CONTINUE, OPEN, QUESTION, SAVE, Failure, Session  # noqa: E402
sys.path.insert(0, HERE)
from test_inputs import effects_files  # noqa: E402

TOTAL = "Total de efectos convertidos: "


def dialog_listing(exe, folder, source, target, answer):
    """The dialog program's listing of `source`, its noise question answered `answer`."""
    session = Session(exe, folder)
    try:
        for title, reply in ((OPEN, source.encode() + b"\n"), (SAVE, target.encode() + b"\n"),
                             (QUESTION, answer)):
            if session.next_prompt((title,)) is None:
                raise Failure(f"the program ended before {title!r}")
            session.answer(reply)
        session.expect(TOTAL)
        if session.next_prompt((CONTINUE,)) is None:
            raise Failure("the program ended before the completion message's prompt")
        session.answer(b"\n")
        status = session.finish()
    except Failure as failure:
        session.proc.kill()
        raise Failure(f"{failure}; the terminal showed:\n{session.seen}")
    if status != 0:
        raise Failure(f"fx2asm: exit status {status}")
    with open(target, "rb") as f:
        return f.read()


# A comment line and the label after it: the name is all up to the label's line (frame
# lines hold no ';').
COMMENT = re.compile(rb";(.*?)(\r\nEFECTO\d+:\t)", re.S)


def blank_name_line_ends(listing):
    """The listing with every CR and LF inside a name's comment made a blank."""
    return COMMENT.sub(lambda m: b";" + re.sub(rb"[\r\n]", b" ", m.group(1)) + m.group(2),
                       listing)


def cli(exe, *args):
    return subprocess.run([exe, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60)


def main():
    cli_exe, dialog_exe, tree = (os.path.abspath(a) for a in sys.argv[1:4])
    folder = tempfile.mkdtemp(prefix="fx2asm-cli-equal.")
    try:
        inputs = effects_files(tree, folder)
        failed = compared = refused = 0
        for source in inputs:
            probe = cli(cli_exe, "-o", os.path.join(folder, "probe.asm"), source)
            extra = []
            if probe.returncode == 1 and b"--keep-going" in probe.stderr:
                extra = ["--keep-going"]  # damaged: the dialog program converts what was read
            elif probe.returncode == 1:
                refused += 1  # no root element: the dialog program asks for another file
                print(f"refused by both: {os.path.basename(source)}: "
                      f"{probe.stderr.decode(errors='replace').strip()}")
                continue
            for answer, flags in ((b"s\n", []), (b"n\n", ["--no-noise"])):
                target = os.path.join(folder, "dialog.asm")
                try:
                    expected = blank_name_line_ends(
                        dialog_listing(dialog_exe, folder, source, target, answer))
                except Failure as failure:
                    print(f"FAIL: {source} {flags}: {failure}")
                    failed += 1
                    continue
                run = cli(cli_exe, *flags, *extra, "-o", "-", source)
                if run.returncode != 0 or run.stdout != expected:
                    print(f"FAIL: {source} {flags}: status {run.returncode}, "
                          f"{len(run.stdout)} bytes against {len(expected)}; "
                          f"{run.stderr.decode(errors='replace')}")
                    failed += 1
                else:
                    compared += 1
        print(f"{compared} listings equal, {refused} files refused, {failed} failures")
        if compared < 2 * (len(inputs) - refused) - failed or refused >= len(inputs) // 2:
            failed += 1
        return 1 if failed else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
