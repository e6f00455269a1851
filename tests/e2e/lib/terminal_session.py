#!/usr/bin/env python3
"""Runs the real program without a display on a pseudo-terminal and answers its
questions as a user would, checking the listing it writes byte for byte.

Usage: terminal_session.py PATH-TO-FX2ASM SOURCE-TREE
"""

import os
import shutil
import subprocess
import sys
import tempfile

from pty_session import CONTINUE, END_OF_INPUT, OPEN, QUESTION, SAVE, WAIT, Failure, Session, \
    environment

QUESTION_TEXT = "\u00bfDeseas hacer el volcado de canal de ruidos?"
TOTAL = "Total de efectos convertidos: "
OPEN_ERROR = "Error!\nHa ocurrido un error intentando abrir el archivo"


def prompt(session, title):
    """Waits for the whole prompt after `title`; the prompt's text."""
    got = session.next_prompt((title,))
    if got is None:
        raise Failure(f"the program ended before {title!r}")
    return got[2]


def effect_count(listing):
    with open(listing, "rb") as f:
        return sum(1 for line in f if line.startswith(b"EFECTO"))


def same_bytes(written, expected):
    if not os.path.exists(written):
        raise Failure(f"{written} was not written")
    with open(written, "rb") as a, open(expected, "rb") as b:
        if a.read() != b.read():
            raise Failure(f"{written} differs from {expected}")


def converts(exe, folder, examples, open_answer, save_answer, question_answers,
             written, expected, closing=b"\n"):
    """One whole run answered on the terminal: the listing and the total.
    `closing` answers the completion message (nothing: the input has ended)."""
    session = Session(exe, folder)
    try:
        prompt(session, OPEN)
        session.answer(open_answer)
        if "[efectos.asm]" not in prompt(session, SAVE):
            raise Failure("the save question proposes no efectos.asm")
        session.answer(save_answer)
        if QUESTION_TEXT not in prompt(session, QUESTION):
            raise Failure("the noise question lacks its text")
        for reply in question_answers:
            session.answer(reply)
        total = TOTAL + str(effect_count(os.path.join(examples, expected))) + "\n"
        session.expect(total)
        if closing:
            prompt(session, CONTINUE)
            session.answer(closing)
        status = session.finish()
    except Failure as failure:
        session.proc.kill()
        raise Failure(f"{failure}; the terminal showed:\n{session.seen}")
    if status != 0:
        raise Failure(f"exit status {status}")
    same_bytes(os.path.join(folder, written), os.path.join(examples, expected))


def cancel_open(exe, folder):
    """An empty line in the open question: the error, exit 0, nothing else."""
    before = sorted(os.listdir(folder))
    session = Session(exe, folder)
    try:
        prompt(session, OPEN)
        session.answer(b"\n")
        session.expect(OPEN_ERROR)
        prompt(session, CONTINUE)
        session.answer(b"\n")
        status = session.finish()
    except Failure as failure:
        session.proc.kill()
        raise Failure(f"{failure}; the terminal showed:\n{session.seen}")
    if status != 0:
        raise Failure(f"exit status {status}")
    if SAVE in session.seen or QUESTION in session.seen:
        raise Failure("asked on after a cancelled open question")
    if sorted(os.listdir(folder)) != before:
        raise Failure("files appeared after a cancelled open question")


def no_terminal(exe, folder):
    """Neither a display nor a terminal: a message on stderr and status 1."""
    try:
        result = subprocess.run([exe], cwd=folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                env=environment(), timeout=WAIT)
    except subprocess.TimeoutExpired:
        raise Failure(f"still running after {WAIT} s") from None
    if result.returncode != 1 or not result.stderr.strip():
        raise Failure(f"status {result.returncode}, stderr {result.stderr!r}")


def main():
    exe, source = sys.argv[1], sys.argv[2]
    examples = os.path.join(source, "examples")
    folder = tempfile.mkdtemp(prefix="fx2asm-terminal.")
    try:
        shutil.copy(os.path.join(examples, "demo.fx"), folder)
        demo = os.path.join(folder, "demo.fx").encode()
        cases = [
            ("'si', the proposed name, a relative path",
             lambda: converts(exe, folder, examples, b"demo.fx\n", b"\n",
                              ["s\u00ed\n".encode()], "efectos.asm",
                              "demo-si.asm")),
            ("an unclear answer asked again, then 'n'",
             lambda: converts(exe, folder, examples, demo + b"\n", b"no.asm\n",
                              [b"quiza\n", b"N\n"], "no.asm", "demo-no.asm")),
            ("end of input at the question counts as No",
             lambda: converts(exe, folder, examples, demo + b"\n", b"fin.asm\n",
                              [END_OF_INPUT], "fin.asm", "demo-no.asm", closing=b"")),
            ("an empty line cancels the open question",
             lambda: cancel_open(exe, folder)),
            ("no display and no terminal",
             lambda: no_terminal(exe, folder)),
        ]
        failed = 0
        for name, case in cases:
            try:
                case()
                print(f"ok: {name}")
            except Failure as failure:
                print(f"FAIL: {name}: {failure}")
                failed += 1
        return 1 if failed else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
