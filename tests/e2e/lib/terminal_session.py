#!/usr/bin/env python3
"""Runs the real program without a display on a pseudo-terminal and answers its
questions as a user would, checking the listing it writes byte for byte.

Usage: terminal_session.py PATH-TO-FX2ASM SOURCE-TREE
"""

import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

OPEN_TITLE = "Selecciona un archivo con Fx de BroltTracker".encode()
SAVE_TITLE = "Selecciona el archivo asm de destino".encode()
QUESTION = "\u00bfDeseas hacer el volcado de canal de ruidos?".encode()
TOTAL = "Total de efectos convertidos: ".encode()
OPEN_ERROR = "Error!\nHa ocurrido un error intentando abrir el archivo".encode()
EOF = b"\x04"  # the terminal's end of input, at the start of a line
WAIT = 20.0  # seconds any one prompt may take to appear


class Failure(Exception):
    pass


def environment():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env["LC_ALL"] = "C.UTF-8"
    return env


class Session:
    """The program on a new pseudo-terminal, as its stdin, stdout and stderr."""

    def __init__(self, exe, folder):
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen(
            [exe], cwd=folder, stdin=slave, stdout=slave, stderr=slave,
            env=environment(), start_new_session=True)
        os.close(slave)
        self.seen = b""
        self.pos = 0  # where the next expected text is looked for

    def _read(self, deadline):
        """Reads what is there; False once the program has closed the terminal."""
        left = deadline - time.monotonic()
        if left <= 0:
            return True
        ready, _, _ = select.select([self.master], [], [], left)
        if not ready:
            return True
        try:
            data = os.read(self.master, 4096)
        except OSError:  # EIO: every copy of the other end is closed
            return False
        if not data:
            return False
        self.seen += data.replace(b"\r\n", b"\n")
        return True

    def expect(self, text):
        deadline = time.monotonic() + WAIT
        while True:
            found = self.seen.find(text, self.pos)
            if found >= 0:
                self.pos = found + len(text)
                return
            if time.monotonic() >= deadline or not self._read(deadline):
                raise Failure(f"never showed {text!r}")

    def answer(self, data):
        os.write(self.master, data)

    def finish(self):
        """Reads to the program's end; its exit status."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline and self._read(deadline):
            pass
        try:
            return self.proc.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure("the program did not end")
        finally:
            os.close(self.master)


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
        session.expect(OPEN_TITLE)
        session.answer(open_answer)
        session.expect(SAVE_TITLE)
        session.expect(b"[efectos.asm]")
        session.answer(save_answer)
        session.expect(QUESTION)
        for reply in question_answers:
            session.answer(reply)
        total = TOTAL + str(effect_count(os.path.join(examples, expected))).encode() + b"\n"
        session.expect(total)
        if closing:
            session.answer(closing)
        status = session.finish()
    except Failure as failure:
        session.proc.kill()
        raise Failure(f"{failure}; the terminal showed:\n"
                      f"{session.seen.decode(errors='replace')}")
    if status != 0:
        raise Failure(f"exit status {status}")
    same_bytes(os.path.join(folder, written), os.path.join(examples, expected))


def cancel_open(exe, folder):
    """An empty line in the open question: the error, exit 0, nothing else."""
    before = sorted(os.listdir(folder))
    session = Session(exe, folder)
    session.expect(OPEN_TITLE)
    session.answer(b"\n")
    session.expect(OPEN_ERROR)
    session.answer(b"\n")
    status = session.finish()
    if status != 0:
        raise Failure(f"exit status {status}")
    if SAVE_TITLE in session.seen or QUESTION in session.seen:
        raise Failure("asked on after a cancelled open question")
    if sorted(os.listdir(folder)) != before:
        raise Failure("files appeared after a cancelled open question")


def no_terminal(exe, folder):
    """Neither a display nor a terminal: a message on stderr and status 1."""
    result = subprocess.run([exe], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=environment(), timeout=WAIT)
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
                              [EOF], "fin.asm", "demo-no.asm", closing=b"")),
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
