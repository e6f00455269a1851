#!/usr/bin/env python3
"""Runs the Linux fx2asm on a pseudo-terminal with the same answers that
wine_dialogs.sh gives the Windows program, so the two can be compared.

Usage: linux_session.py FX2ASM INPUT OUTPUT ANSWER

The answers: the first open dialog gets INPUT, the first save dialog OUTPUT,
later ones are cancelled; the question gets ANSWER (s or n); messages are
confirmed. Prints the dialogs in the order they came, one a line ("open",
"save", "question", "message TITLE"), then a line "--", then every message as
"TITLE|TEXT" (line ends in TEXT written as \\n).
"""

import codecs
import os
import pty
import select
import subprocess
import sys
import time

OPEN = "Selecciona un archivo con Fx de BroltTracker"
SAVE = "Selecciona el archivo asm de destino"
QUESTION = "Volcado de ruidos"
CONTINUE = "Pulsa Intro para continuar."
END_OF_INPUT = b"\x04"  # the terminal's end of input at the start of a line: a cancel
WAIT = 20.0
# How the prompt of each question ends; the program reads the answer right after it.
PROMPT_END = {OPEN: "): ", SAVE: "): ", QUESTION: "]: "}


def main():
    exe, infile, outfile, answer = sys.argv[1:5]
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["LC_ALL"] = "C.UTF-8"
    master, slave = pty.openpty()
    proc = subprocess.Popen([exe], stdin=slave, stdout=slave, stderr=slave, env=env,
                            start_new_session=True)
    os.close(slave)
    pending = ""
    # Reads may end inside a UTF-8 sequence; the decoder keeps it for the next one.
    decoder = codecs.getincrementaldecoder("utf-8")("replace")
    steps, texts = [], []
    opens = saves = 0

    def say(data):
        os.write(master, data)

    while True:
        marks = [(pending.find(m), m) for m in (OPEN, SAVE, QUESTION, CONTINUE) if m in pending]
        # Answer a question only once its whole prompt is out: the terminal echoes the
        # answer at once, and an echo inside the prompt would garble the next message.
        prompted = False
        if marks:
            at, mark = min(marks)
            end = pending.find(PROMPT_END[mark], at + len(mark)) if mark in PROMPT_END else at
            prompted = end >= 0
        if not prompted:
            ready = select.select([master], [], [], WAIT)[0]
            data = b""
            if ready:
                try:
                    data = os.read(master, 4096)
                except OSError:  # the program closed the terminal
                    pass
            if not data:
                break
            pending += decoder.decode(data)
            continue
        before = pending[:at]
        pending = pending[end + len(PROMPT_END[mark]):] if mark in PROMPT_END else pending[at + len(mark):]
        if mark == OPEN:
            steps.append("open")
            opens += 1
            say(infile.encode() + b"\n" if opens == 1 else END_OF_INPUT)
        elif mark == SAVE:
            steps.append("save")
            saves += 1
            say(outfile.encode() + b"\n" if saves == 1 else END_OF_INPUT)
        elif mark == QUESTION:
            steps.append("question")
            say(answer.encode() + b"\n")
        else:
            # A message: a blank line, its title, its text, then the prompt.
            block = before.replace("\r\n", "\n")
            block = block[block.index("\n\n") + 2:] if "\n\n" in block else block.lstrip("\n")
            title, _, text = block.partition("\n")
            text = text[:-1] if text.endswith("\n") else text
            steps.append(f"message {title}")
            texts.append(f"{title}|{text}".replace("\n", "\\n"))
            say(b"\n")
    try:
        code = proc.wait(timeout=WAIT)
    except subprocess.TimeoutExpired:
        proc.kill()
        sys.exit(f"the Linux program hung after {steps}")
    if code != 0:
        sys.exit(f"the Linux program exited with {code} after {steps}")
    print("\n".join(steps + ["--"] + texts))


if __name__ == "__main__":
    main()
